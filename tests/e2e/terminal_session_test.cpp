// A whole run as a person has it in a real terminal: started without words,
// through the title, the settings dialog, the typed command line, the drive
// note, the scan, the summary, and out again.
#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/disk_images.h"
#include "support/memory_builder.h"

namespace rs::test {
namespace {

constexpr int INFECTED_ROW = 24;
const std::string CHECK = "√ ";  // code page 437 FBh, the dialog's check mark

class TerminalSessionTest : public EndToEndTest {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // The settings item of message n as the dialog shows it, checked or not.
  static std::string item(int n, bool checked) { return "║ " + (checked ? CHECK : "  ") + message(n); }

  // The lower-case hot letter of message n's item.
  static std::string hot_key(int n) {
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(message(n)[0]))));
  }

  // Twenty folders of fifty clean programs after an infected A.COM: a walk
  // long enough to be paused in.
  void fill_drive() {
    for (int folder = 0; folder < 20; ++folder) {
      const std::string name = "dir" + std::to_string(folder);
      c_drive.folder(name);
      for (int file = 0; file < 50; ++file) c_drive.write(name + "/f" + std::to_string(file) + ".com", {0xC3});
    }
    c_drive.write("a.com", infected_com(INFECTED_ROW));
  }

  // The memory of a run that changed nothing in it, resident monitor installed.
  std::string untouched_memory() const {
    const std::string untouched = work.file("untouched.bin");
    EXPECT_EQ(batch({"--monitor", "--memory-out", untouched, "--home", home_without_title()}).status(), 1);
    return untouched;
  }

  // Waits until every item shows the check marks given for messages 83 to 90.
  static void expect_items(const TmuxSession& tmux, const std::vector<bool>& checked) {
    for (int i = 0; i < 8; ++i) {
      EXPECT_TRUE(tmux.wait_for(item(83 + i, checked[i]))) << message(83 + i) << "\n" << tmux.screen();
    }
  }
};

TEST_F(TerminalSessionTest, StartedWithoutWordsTheWholeRunIsSeenAndTheTerminalIsGivenBack) {
  c_drive.write("infected.com", infected_com(INFECTED_ROW));
  c_drive.write("clean.com", {0xC3});
  c_drive.write("notes.txt", {'h', 'i'});
  TmuxSession::Options options = pane();
  options.output_file = work.file("terminal.out");
  TmuxSession tmux({retroscan_binary()}, options);
  ASSERT_TRUE(tmux.started());

  // The background window covers the screen; the title picture lies on it.
  const std::string title_caption = "╡ " + message(96) + " ╞";
  ASSERT_TRUE(tmux.wait_for(title_caption)) << tmux.transcript();
  std::string screen = tmux.screen();
  EXPECT_EQ(screen_row(screen, 0), "╔" + repeat("═", 78) + "╗");
  EXPECT_EQ(screen_row(screen, 24), "╚" + repeat("═", 78) + "╝");
  EXPECT_EQ(tmux.pane_value("#{alternate_on} #{cursor_flag}"), "1 0");
  tmux.press({"Enter"});

  // The settings dialog: the four defaults checked; arrows, Enter and the
  // hot letters switch items, the selection staying on the item switched.
  ASSERT_TRUE(tmux.wait_for(message(68))) << tmux.screen();
  expect_items(tmux, {true, true, false, false, false, true, false, true});
  tmux.press({"Down", "Down", "Enter"});
  ASSERT_TRUE(tmux.wait_for(item(85, true))) << tmux.screen();
  tmux.press({hot_key(86)});
  ASSERT_TRUE(tmux.wait_for(item(86, true))) << tmux.screen();
  tmux.press({"Up", "Enter"});
  ASSERT_TRUE(tmux.wait_for(item(85, false))) << tmux.screen();
  tmux.press({hot_key(84)});
  expect_items(tmux, {true, false, false, true, false, true, false, true});
  tmux.press({"Escape"});

  // The first prompt asks for a line at once, without the continue/quit
  // choice (the line entry covers the prompt window's text).
  ASSERT_TRUE(tmux.wait_for(message(50))) << tmux.screen();
  screen = tmux.screen();
  EXPECT_FALSE(contains(screen, message(69))) << screen;
  EXPECT_FALSE(contains(screen, message(68))) << "the dialog is closed\n" << screen;
  tmux.type("\\ NOWHERE");
  ASSERT_TRUE(tmux.wait_for("\\ NOWHERE")) << tmux.screen();
  tmux.press({"Enter"});

  // After the memory check, the drive note, with the title picture still under it.
  ASSERT_TRUE(tmux.wait_for("Drive C: is next")) << tmux.screen();
  screen = tmux.screen();
  EXPECT_TRUE(contains(screen, title_caption)) << screen;
  EXPECT_FALSE(contains(screen, message(47))) << "the memory check is over\n" << screen;
  EXPECT_FALSE(contains(screen, message(50))) << screen;
  tmux.press({"Enter"});

  // The scan window, stopped by the path that cannot be found: the root was
  // walked first, its directory listed, its files not (the dialog said so).
  ASSERT_TRUE(tmux.wait_for("Path not found: NOWHERE")) << tmux.screen();
  screen = tmux.screen();
  EXPECT_TRUE(contains(screen, message(52))) << screen;
  EXPECT_TRUE(contains(screen, "╣ " + message(97) + " ╠")) << screen;
  EXPECT_TRUE(contains(screen, "Directory \\ ")) << screen;
  EXPECT_TRUE(contains(screen, "Infected: \\INFECTED.COM ")) << screen;
  EXPECT_TRUE(contains(screen, "  found virus " + virus_name(INFECTED_ROW) + " ")) << screen;
  EXPECT_FALSE(contains(screen, "Checking")) << screen;
  EXPECT_FALSE(contains(screen, title_caption)) << "the first drive note closed the title\n" << screen;
  tmux.press({"Enter"});

  // The walk is over; the window stays, with its results, until a key.
  ASSERT_TRUE(tmux.wait_for("╣ " + named_text("results_held") + " ╠")) << tmux.screen();
  EXPECT_TRUE(contains(tmux.screen(), "Infected: \\INFECTED.COM ")) << tmux.screen();
  tmux.press({"Enter"});

  // The summary and the list of viruses found.
  ASSERT_TRUE(tmux.wait_for(message(58))) << tmux.screen();
  screen = tmux.screen();
  for (const char* line : {"Directories examined             1", "Files examined                   3",
                           "Hidden, system, labels           0", "Program files                    2",
                           "Infected files                   1", "Infected boot sectors            0"}) {
    EXPECT_TRUE(contains(screen, line)) << line << "\n" << screen;
  }
  EXPECT_TRUE(contains(screen, virus_name(INFECTED_ROW) + ": 1")) << screen;
  tmux.press({"Enter"});

  // Now the continue/quit choice; its quit letter ends the run.
  ASSERT_TRUE(tmux.wait_for(message(69))) << tmux.screen();
  EXPECT_TRUE(contains(tmux.screen(), message(70)));
  EXPECT_FALSE(contains(tmux.screen(), message(50))) << "no line is asked for yet";
  tmux.press({std::string(1, static_cast<char>(std::tolower(message(70)[0])))});
  ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.transcript();
  EXPECT_EQ(tmux.terminal_modes_after_exit(), "isig icanon echo");
  EXPECT_EQ(tmux.pane_value("#{alternate_on}"), "0");
  EXPECT_TRUE(cursor_left_visible(read_file(options.output_file)));
  EXPECT_FALSE(c_drive.exists("VIRUS.DAT"));
  EXPECT_EQ(c_drive.read("infected.com"), infected_com(INFECTED_ROW)) << "found, not changed";
}

// A Ctrl-C ends the run as DOS ends a program, with the status of an
// interrupted one; the terminal, the resident monitor and the report file
// are left as after any other end.
TEST_F(TerminalSessionTest, CtrlCDuringAWalkEndsTheRunAndGivesTheTerminalBack) {
  fill_drive();
  const std::string untouched = untouched_memory();

  TmuxSession::Options options = pane();
  options.output_file = work.file("terminal.out");
  const std::string memory = work.file("memory.bin");
  const std::string screens = work.file("screens.txt");
  // The title and the drive note, then a blank typed ahead that pauses the
  // walk at its first look at the keyboard, before the first file.
  TmuxSession tmux({retroscan_binary(), "--keys", "xx{PAUSE}", "--monitor", "--memory-out", memory,
                    "--screen-log", screens, "C:\\A.COM", "C:\\", "-s", "-w"},
                   options);
  ASSERT_TRUE(tmux.wait_for(message(52))) << tmux.screen();
  tmux.press({"Space", "C-c"});
  ASSERT_EQ(tmux.wait_for_exit(), 130) << tmux.transcript();
  EXPECT_EQ(tmux.terminal_modes_after_exit(), "isig icanon echo");
  EXPECT_EQ(tmux.pane_value("#{alternate_on}"), "0");
  EXPECT_TRUE(cursor_left_visible(read_file(options.output_file)));
  EXPECT_EQ(tmux.transcript().rfind("--- exit 130", 0), 0u) << "nothing told: " << tmux.transcript();

  EXPECT_TRUE(contains(text_file(screens), "A key pauses the scan"));
  EXPECT_FALSE(contains(text_file(screens), message(15))) << "the run ended in the walk";
  EXPECT_EQ(report(), "Infected: C:\\A.COM\n  found virus " + virus_name(INFECTED_ROW) + "\n");
  EXPECT_EQ(memory_changes(read_file(untouched), read_file(memory)), MemoryChanges{});
}

// For a person at the terminal: a key typed during the walk pauses it, and
// the caption says so until the next key; at the end the held window reaches
// back to the first of 40 finds, which the walk's own lines pushed out of it.
TEST_F(TerminalSessionTest, APausedWalkSaysSoAndTheHeldWindowReachesBackToTheFirstFind) {
  fill_drive();
  std::filesystem::remove(c_drive.path("a.com"));
  for (int i = 0; i < 40; ++i) c_drive.write("f" + std::to_string(10 + i) + ".com", infected_com(INFECTED_ROW));
  TmuxSession tmux({retroscan_binary(), "--printer", printer_path(), "C:\\", "-p"}, pane());
  ASSERT_TRUE(tmux.wait_for("╡ " + message(96) + " ╞")) << tmux.transcript();
  // The title's key, the drive note's, and one for the walk to meet.
  tmux.press({"a", "b", "c"});
  const std::string paused = "╣ " + named_text("walk_paused") + " ╠";
  ASSERT_TRUE(tmux.wait_for(paused)) << tmux.screen();
  EXPECT_TRUE(contains(tmux.screen(), message(52)));
  tmux.press({"Enter"});
  const std::string held = "╣ " + named_text("results_held") + " ╠";
  ASSERT_TRUE(tmux.wait_for(held)) << tmux.screen();
  EXPECT_FALSE(contains(tmux.screen(), paused));

  // The finds in the order the walk met them, as the printer has them.
  std::vector<std::string> finds;
  std::istringstream printed(printer_output());
  for (std::string line; std::getline(printed, line);) {
    if (line.starts_with("Infected: ")) finds.push_back(line);
  }
  ASSERT_EQ(finds.size(), 40u);
  EXPECT_FALSE(contains(tmux.screen(), finds.front() + " ")) << tmux.screen();
  tmux.press({"Home"});
  ASSERT_TRUE(tmux.wait_for("╣ Lines 1-20 of 80 ╠")) << tmux.screen();
  EXPECT_TRUE(contains(screen_row(tmux.screen(), 3), finds.front() + " ")) << tmux.screen();
  tmux.press({"NPage"});
  ASSERT_TRUE(tmux.wait_for("╣ Lines 21-40 of 80 ╠")) << tmux.screen();
  EXPECT_TRUE(contains(screen_row(tmux.screen(), 3), finds[10] + " ")) << tmux.screen();
  tmux.press({"Up"});
  ASSERT_TRUE(tmux.wait_for("╣ Lines 20-39 of 80 ╠")) << tmux.screen();
  tmux.press({"End"});
  ASSERT_TRUE(tmux.wait_for("╣ Lines 61-80 of 80 ╠")) << tmux.screen();
  EXPECT_TRUE(contains(screen_row(tmux.screen(), 21), finds.back() + " ")) << tmux.screen();

  // Any other key closes it, and the run goes on to its summary.
  tmux.press({"Enter"});
  ASSERT_TRUE(tmux.wait_for(message(58))) << tmux.screen();
  tmux.press({"Enter"});
  ASSERT_TRUE(tmux.wait_for(message(69))) << tmux.screen();
  tmux.press({std::string(1, static_cast<char>(std::tolower(message(70)[0])))});
  EXPECT_EQ(tmux.wait_for_exit(), 0) << tmux.transcript();
}

// SIGTERM (and SIGINT, sent as a signal) end the run by the same road as a
// Ctrl-C, where the program next looks at the keyboard; then it dies of the
// signal, which the shell gives as 128 + its number.
TEST_F(TerminalSessionTest, SigtermDuringAWalkEndsTheRunAsCtrlCDoesWithStatus143) {
  fill_drive();
  const std::string untouched = untouched_memory();
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    std::filesystem::remove(c_drive.path("VIRUS.DAT"));
    TmuxSession::Options options = pane();
    options.output_file = work.file("terminal.out");
    const std::string memory = work.file("memory.bin");
    // The title and the drive note; the walk paused before A.COM goes on,
    // and pauses again when it enters C:\, waiting for the terminal.
    TmuxSession tmux({retroscan_binary(), "--keys", "xx{PAUSE}y{PAUSE}", "--monitor", "--memory-out", memory,
                      "C:\\A.COM", "C:\\", "-s", "-w"},
                     options);
    ASSERT_TRUE(tmux.wait_for("Infected: C:\\A.COM")) << tmux.screen();
    const pid_t program = tmux.program_pid();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, number), 0);
    ASSERT_EQ(tmux.wait_for_exit(), 128 + number) << tmux.transcript();
    EXPECT_EQ(tmux.terminal_modes_after_exit(), "isig icanon echo");
    EXPECT_EQ(tmux.pane_value("#{alternate_on}"), "0");
    EXPECT_TRUE(cursor_left_visible(read_file(options.output_file)));
    EXPECT_FALSE(contains(tmux.transcript(), "retroscan:")) << "nothing told: " << tmux.transcript();
    EXPECT_EQ(report(), "Infected: C:\\A.COM\n  found virus " + virus_name(INFECTED_ROW) + "\n");
    EXPECT_EQ(memory_changes(read_file(untouched), read_file(memory)), MemoryChanges{});
  }
}

// The processes started by process `parent`.
std::vector<pid_t> children_of(pid_t parent) {
  std::ifstream file("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; file >> child;) children.push_back(child);
  return children;
}

// Started from a shell with job control: Ctrl-Z, or SIGTSTP sent from
// outside, stops the program with the shell's terminal given back, and fg
// brings its screen back whole.
TEST_F(TerminalSessionTest, CtrlZStopsTheRunAndFgBringsItsScreenBack) {
  TmuxSession::Options options = pane();
  options.environment = {"PS1=$ "};
  TmuxSession tmux({"bash", "--norc", "--noprofile", "-i"}, options);
  ASSERT_TRUE(tmux.wait_for("$ ")) << tmux.transcript();
  tmux.type(shell_quoted(retroscan_binary()));
  tmux.press({"Enter"});
  const std::string title_caption = "╡ " + message(96) + " ╞";
  ASSERT_TRUE(tmux.wait_for(title_caption)) << tmux.transcript();
  const std::string shown = tmux.screen();
  const pid_t shell = tmux.program_pid();
  ASSERT_EQ(children_of(shell).size(), 1u);
  const pid_t program = children_of(shell).front();

  for (const bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "Ctrl-Z" : "SIGTSTP");
    if (by_key) {
      tmux.press({"C-z"});
    } else {
      ASSERT_EQ(kill(program, SIGTSTP), 0);
    }
    ASSERT_TRUE(tmux.wait_for_absence(title_caption)) << tmux.screen();
    ASSERT_TRUE(tmux.wait_for("Stopped")) << tmux.transcript();
    EXPECT_EQ(tmux.pane_value("#{alternate_on}"), "0") << "the shell has its screen again";
    tmux.type("fg");
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.wait_for(title_caption)) << tmux.transcript();
    EXPECT_EQ(tmux.screen(), shown);
  }
  // The program goes on where it stood: the title still waits for its key.
  tmux.press({"Enter"});
  ASSERT_TRUE(tmux.wait_for(message(68))) << tmux.screen();
  tmux.press({"C-c"});
  ASSERT_TRUE(tmux.wait_for_absence(message(68))) << tmux.screen();
  tmux.type("echo \"ended with $?\"");
  tmux.press({"Enter"});
  EXPECT_TRUE(tmux.wait_for("ended with 130")) << tmux.transcript();
}

}  // namespace
}  // namespace rs::test
