// The program in terminals as users have them: other locales, NO_COLOR,
// larger windows, the terminal types the tests know, and what a person at
// the terminal does at the prompt and after a scan.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace rs::test {
namespace {

constexpr int INFECTED_ROW = 24;

// Whether a screen captured with its styles sets any colour: SGR 30-38 and
// 40-48 (the 8 colours, 38 and 48 for the others) or 90-107 (the bright
// ones); 39 and 49 are the terminal's own colours.
bool sets_a_colour(const std::string& styled) {
  for (size_t at = styled.find("\x1b["); at != std::string::npos; at = styled.find("\x1b[", at + 2)) {
    const size_t end = styled.find('m', at);
    if (end == std::string::npos) break;
    std::istringstream codes(styled.substr(at + 2, end - at - 2));
    for (std::string code; std::getline(codes, code, ';');) {
      const int n = code.empty() ? 0 : std::stoi(code);
      if ((n >= 30 && n <= 48 && n != 39) || (n >= 90 && n <= 107)) return true;
    }
  }
  return false;
}

class TerminalsTest : public EndToEndTest {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // A run started with C:\ as its words: past the title to the drive note.
  static void to_the_drive_note(const TmuxSession& tmux) {
    ASSERT_TRUE(tmux.wait_for(message(96))) << tmux.transcript();
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.wait_for("Drive C: is next")) << tmux.transcript();
  }

  // From the drive note through a scan that finds nothing and its summary,
  // out at the prompt.
  static void through_an_empty_scan(const TmuxSession& tmux) {
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.wait_for(message(15))) << tmux.screen();
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.wait_for(message(69))) << tmux.screen();
    tmux.press({"Escape"});
    ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.transcript();
  }

  // What the program wrote to its terminal, once the recording has caught up
  // with the end of the run.
  static std::string recorded(const std::string& path) {
    std::string output = text_file(path);
    for (int tries = 0; tries < 100 && !contains(output, "--- exit"); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      output = text_file(path);
    }
    return output;
  }
};

TEST_F(TerminalsTest, LocaleWithoutUtf8DrawsFramesFromTheLineDrawingSetAndSendsOnlyAscii) {
  TmuxSession::Options options = pane();
  options.output_file = work.file("terminal.out");
  TmuxSession tmux({"env", "-u", "LC_ALL", "-u", "LC_CTYPE", "LANG=C", retroscan_binary(), "C:\\"}, options);
  to_the_drive_note(tmux);
  const std::string styled = tmux.styled_screen();
  EXPECT_EQ(screen_row(tmux.screen(), 0), "l" + std::string(78, 'q') + "k") << "the letters of the set";
  EXPECT_TRUE(contains(styled.substr(0, styled.find('\n')), "\x0el")) << "shifted into the set";
  through_an_empty_scan(tmux);
  const std::string output = recorded(options.output_file);
  ASSERT_TRUE(contains(output, "Drive C: is next"));
  for (const char byte : output) ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << "no UTF-8 sent";
}

// The locale's name tells the character set, also where that locale is not
// installed: a UTF-8 one still means a terminal that speaks UTF-8.
TEST_F(TerminalsTest, LocaleNameTellsTheCharacterSet) {
  struct Case {
    std::string locale;
    std::string top_row;
  };
  const Case cases[] = {
      {"LANG=C", "l" + std::string(78, 'q') + "k"},
      {"LANG=de_DE.ISO-8859-1", "l" + std::string(78, 'q') + "k"},
      {"LANG=en_US.UTF-8", "╔" + repeat("═", 78) + "╗"},
  };
  for (const Case& c : cases) {
    TmuxSession tmux({"env", "-u", "LC_ALL", "-u", "LC_CTYPE", c.locale, retroscan_binary(), "C:\\"}, pane());
    ASSERT_TRUE(tmux.wait_for(message(96))) << tmux.transcript();
    EXPECT_EQ(screen_row(tmux.screen(), 0), c.top_row) << c.locale;
  }
}

TEST_F(TerminalsTest, NoColorDrawsAsAMonochromeDisplay) {
  struct Case {
    std::string setting;
    bool colour;
  };
  for (const Case& c : {Case{"NO_COLOR=1", false}, Case{"NO_COLOR=", true}}) {
    TmuxSession tmux({"env", c.setting, retroscan_binary(), "C:\\"}, pane());
    to_the_drive_note(tmux);
    EXPECT_EQ(sets_a_colour(tmux.styled_screen()), c.colour) << c.setting;
    EXPECT_EQ(contains(screen_row(tmux.screen(), 20), "░░░"), !c.colour)
        << c.setting << ": the monochrome background is shaded\n" << tmux.screen();
    through_an_empty_scan(tmux);
  }
}

TEST_F(TerminalsTest, LargerTerminalShowsTheScreenCentredWithTheRestBlank) {
  TmuxSession::Options options = pane();
  options.columns = 120;
  options.rows = 40;
  TmuxSession tmux({retroscan_binary(), "C:\\"}, options);
  to_the_drive_note(tmux);
  const std::string screen = tmux.screen();
  for (int row = 0; row < 40; ++row) {
    const std::string line = screen_row(screen, row);
    if (row < 7 || row >= 32) {
      EXPECT_EQ(line, "") << row;
    } else {
      EXPECT_EQ(line.substr(0, 20), std::string(20, ' ')) << row;
    }
  }
  EXPECT_EQ(screen_row(screen, 7), std::string(20, ' ') + "╔" + repeat("═", 78) + "╗");
  EXPECT_EQ(screen_row(screen, 31), std::string(20, ' ') + "╚" + repeat("═", 78) + "╝");
  through_an_empty_scan(tmux);
}

// The shell's screen is back after the run, also where the terminal type
// has no full-screen mode of its own.
TEST_F(TerminalsTest, ShellScreenIsBackAfterTheRunUnderEveryTerminalType) {
  for (const char* term : {"xterm", "xterm-256color", "screen", "tmux-256color", "linux", "vt100"}) {
    TmuxSession::Options options = pane();
    options.term = term;
    TmuxSession tmux({"sh", "-c", "echo what the shell showed; exec \"$0\" 'C:\\'", retroscan_binary()},
                     options);
    to_the_drive_note(tmux);
    through_an_empty_scan(tmux);
    const std::string transcript = tmux.transcript();
    EXPECT_EQ(transcript.rfind("what the shell showed\n--- exit 0", 0), 0u) << term << "\n" << transcript;
    EXPECT_FALSE(contains(transcript, message(69))) << term << "\n" << transcript;
    EXPECT_EQ(tmux.terminal_modes_after_exit(), "isig icanon echo") << term;
  }
}

// Typed at the prompt, a host path is mounted as on the command line: the
// first free letter from D:, the same letter for the same folder again.
TEST_F(TerminalsTest, HostPathTypedAtThePromptScansThatFolder) {
  c_drive.folder("games");
  c_drive.write("games/pacman.com", infected_com(INFECTED_ROW));
  TmuxSession tmux({retroscan_binary()}, pane());
  ASSERT_TRUE(tmux.wait_for(message(96))) << tmux.transcript();
  tmux.press({"Enter"});
  ASSERT_TRUE(tmux.wait_for(message(68))) << tmux.screen();
  tmux.press({"Escape"});
  for (int turn = 0; turn < 2; ++turn) {
    ASSERT_TRUE(tmux.wait_for(message(50))) << tmux.screen();
    tmux.type("./games -s");
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.wait_for("Drive D: is next")) << turn << "\n" << tmux.screen();
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.wait_for("Infected: D:\\PACMAN.COM")) << tmux.screen();
    ASSERT_TRUE(tmux.wait_for(named_text("results_held"))) << tmux.screen();
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.wait_for(message(58))) << tmux.screen();
    EXPECT_TRUE(contains(tmux.screen(), "Files examined                   1")) << tmux.screen();
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.wait_for(message(69))) << tmux.screen();
    tmux.press({turn == 0 ? "Enter" : "Escape"});
  }
  EXPECT_EQ(tmux.wait_for_exit(), 0) << tmux.transcript();
}

// In a real terminal the scan window waits with its result lines until a
// key; a scan without any closes at once.
TEST_F(TerminalsTest, ScanThatFoundAnInfectedFileWaitsWithItsResultLines) {
  c_drive.write("infected.com", infected_com(INFECTED_ROW));
  TmuxSession tmux({retroscan_binary(), "C:\\", "-s"}, pane());
  to_the_drive_note(tmux);
  tmux.press({"Enter"});
  const std::string caption = "╣ " + named_text("results_held") + " ╠";
  ASSERT_TRUE(tmux.wait_for(caption)) << tmux.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string screen = tmux.screen();
  EXPECT_TRUE(contains(screen, "Infected: C:\\INFECTED.COM")) << screen;
  EXPECT_TRUE(contains(screen, "  found virus " + virus_name(INFECTED_ROW))) << screen;
  EXPECT_TRUE(contains(screen, caption)) << "still waiting\n" << screen;
  EXPECT_FALSE(contains(screen, message(58))) << screen;
  tmux.press({"Enter"});
  ASSERT_TRUE(tmux.wait_for(message(58))) << tmux.screen();
  EXPECT_FALSE(contains(tmux.screen(), caption)) << tmux.screen();
  tmux.press({"Enter"});
  ASSERT_TRUE(tmux.wait_for(message(69))) << tmux.screen();

  // The next scan finds nothing: from the drive note straight to the summary.
  tmux.press({"Enter"});
  ASSERT_TRUE(tmux.wait_for(message(50))) << tmux.screen();
  tmux.type("C:\\NOTHING.TXT -s");
  c_drive.write("nothing.txt", {'h', 'i'});
  tmux.press({"Enter"});
  ASSERT_TRUE(tmux.wait_for("Drive C: is next")) << tmux.screen();
  tmux.press({"Enter"});
  ASSERT_TRUE(tmux.wait_for("Files examined                   1")) << tmux.screen();
  EXPECT_FALSE(contains(tmux.screen(), caption)) << tmux.screen();
  tmux.press({"Enter"});
  ASSERT_TRUE(tmux.wait_for(message(69))) << tmux.screen();
  tmux.press({"Escape"});
  EXPECT_EQ(tmux.wait_for_exit(), 0) << tmux.transcript();
}

}  // namespace
}  // namespace rs::test
