#include "shell/program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/options.h"
#include "scan/file_image.h"
#include "support/shell_fixture.h"
#include "support/virus_fixture.h"

namespace rs::test {
namespace {

class ProgramTest : public ShellTest {
 protected:
  // Runs the program as DOS starts it, word 0 being its own path.
  int run(std::vector<const char*> words) {
    words.insert(words.begin(), "Z:\\RETROSCN.EXE");
    return run_program([&] { program_main(static_cast<int>(words.size()), words.data()); });
  }

  static std::string marks_of(const std::string& screen) {
    std::string marks;
    for (int row = 10; row < 18; ++row)
      marks += cells(screen_row(screen, row), 18, 1) == "√" ? 'x' : '.';
    return marks;
  }
};

// The title picture's first logo row, as the title window shows it.
constexpr std::string_view TITLE_ROW = "█████  ██████ ██████ █████";

TEST_F(ProgramTest, StartedWithoutWordsShowsTitleDialogAndPromptBeforeTheFirstTurn) {
  install_home();
  type(" {ESC}{ENTER}  q");
  EXPECT_EQ(run({}), 0);
  ASSERT_EQ(screens.size(), 6u);

  EXPECT_EQ(screen_row(screens[0], 0), "╔" + repeat("═", 78) + "╗");  // the background window
  EXPECT_TRUE(shows(screens[0], TITLE_ROW));
  EXPECT_TRUE(shows(screen_row(screens[0], 15), "Press any key"));

  EXPECT_TRUE(shows(screen_row(screens[1], 6), "Settings"));
  EXPECT_EQ(marks_of(screens[1]), "xx...x.x");
  EXPECT_TRUE(shows(screens[1], TITLE_ROW));

  EXPECT_TRUE(shows(screens[2], "Drives, paths and switches:"));
  EXPECT_FALSE(shows(screens[2], "New scan"));

  EXPECT_TRUE(shows(screen_row(screens[3], 18), "Drive C: is next - press any key"));
  EXPECT_TRUE(shows(screens[3], TITLE_ROW));  // still under the drive note

  EXPECT_FALSE(shows(screens[4], TITLE_ROW));  // closed by the first turn
  EXPECT_TRUE(shows(screens[4], "Scan summary"));
  EXPECT_TRUE(shows(screen_row(screens[5], 20), "New scan       Quit"));

  EXPECT_EQ(shell_state().passes, 1);
  EXPECT_EQ(ui_state().window_count, 0);
  EXPECT_EQ(pc().video.screen_text(), repeat(repeat(" ", 80) + "\n", 25));
  EXPECT_FALSE(pc().video.cursor_hidden());
}

TEST_F(ProgramTest, WordsOnTheCommandLineGoStraightToTheFirstTurn) {
  install_home();
  type("   q");
  EXPECT_EQ(run({"C:\\", "-s"}), 0);
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_TRUE(shows(screens[0], TITLE_ROW));
  EXPECT_TRUE(shows(screens[1], "Drive C: is next"));
  EXPECT_TRUE(shows(screens[2], "Scan summary"));
  EXPECT_TRUE(shows(screens[3], "New scan"));
  const ScanOptions& o = scan_options();
  EXPECT_TRUE(o.summary && o.show_dirs && o.all_files);
  EXPECT_FALSE(o.show_files);
}

TEST_F(ProgramTest, MonochromeBackgroundIsFilledWithALightShade) {
  install_home();
  pc().video.set_mode(7);
  type("   q");
  EXPECT_EQ(run({"C:"}), 0);
  EXPECT_EQ(cells(screen_row(screens[0], 1), 0, 3), "║░░");
  EXPECT_EQ(pc().video.mode(), 7);
}

TEST_F(ProgramTest, SettingsWordOnTheDosCommandLineAsksBeforeTheFirstTurn) {
  install_home();
  type(" {ESC}-e{ENTER}  q");
  EXPECT_EQ(run({"/H"}), 0);
  ASSERT_EQ(screens.size(), 8u);                // a wait for each key typed
  EXPECT_EQ(marks_of(screens[1]), "xxx..x.x");  // the word itself checks item 3
  EXPECT_TRUE(shows(screens[5], "Drive C: is next"));
  EXPECT_FALSE(scan_options().ask_settings);
  EXPECT_FALSE(scan_options().all_files);
}

// A typed "-h" gives a turn with the dialog and a new prompt instead of a
// scan; that turn does not count.
TEST_F(ProgramTest, SettingsWordTypedLaterShowsTheDialogInsteadOfAScan) {
  install_home();
  type("   {ENTER}-h{ENTER}{ESC}q");
  EXPECT_EQ(run({"C:"}), 0);
  ASSERT_EQ(screens.size(), 9u);
  EXPECT_TRUE(shows(screens[1], "Drive C: is next"));
  EXPECT_TRUE(shows(screens[7], "Settings"));
  EXPECT_TRUE(shows(screens[8], "New scan"));
  int notes = 0;
  for (const auto& screen : screens) notes += shows(screen, "Drive C: is next");
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(shell_state().passes, 1);
}

// "-h" typed at the first prompt of a run shows the dialog in the first turn,
// as it does when typed at a later prompt.
TEST_F(ProgramTest, SettingsWordTypedAtTheFirstPromptShowsTheDialog) {
  install_home();
  type(" {ESC}-h{ENTER}{ESC}{ENTER}  q");
  EXPECT_EQ(run({}), 0);
  std::vector<size_t> dialogs;
  for (size_t i = 0; i < screens.size(); ++i) {
    if (shows(screen_row(screens[i], 6), "Settings")) dialogs.push_back(i);
  }
  ASSERT_EQ(dialogs.size(), 2u);
  const size_t after = dialogs[1] + 1;
  ASSERT_LT(after, screens.size());
  EXPECT_TRUE(shows(screens[after], "Drives, paths and switches:"));
  EXPECT_FALSE(shows(screens[after], "New scan"));  // the turn did not count
  EXPECT_EQ(shell_state().passes, 1);
}

// A person at a terminal reads the results before the scan window closes:
// it waits for a key under a caption that says so. A scripted run, or a
// scan without result lines, closes it as soon as the walk is over.
TEST_F(ProgramTest, ScanWindowWithResultLinesWaitsForAPersonsKey) {
  const auto planted = plant_row(24, KIND_COM);
  ASSERT_TRUE(planted);
  struct Case {
    bool interactive;
    bool infected;
    size_t screens;  // title, drive note, [held scan window,] summary, prompt
  };
  install_home();
  for (const Case c : {Case{true, false, 4}, Case{true, true, 5}, Case{false, true, 4}}) {
    restart();
    screens.clear();
    if (c.infected) drive_c->add_file("A.COM", planted->bytes);
    pc().keyboard.interactive = c.interactive;
    type(c.screens == 5 ? "  {F1} q" : "   q");
    EXPECT_EQ(run({"C:\\", "-s"}), 0);
    ASSERT_EQ(screens.size(), c.screens) << c.interactive << c.infected;
    EXPECT_TRUE(shows(screens[c.screens - 2], "Scan summary"));
    EXPECT_TRUE(shows(screens.back(), "New scan"));
    if (c.screens != 5) continue;
    const std::string held = screens[2];
    EXPECT_TRUE(shows(screen_row(held, 5), "Infected: C:\\A.COM"));
    EXPECT_EQ(cells(screen_row(held, 23), 14, 53),
              "╚" + repeat("═", 11) + "╣ Scan done - press any key ╠" + repeat("═", 11) + "╝")
        << "in place of the caption of the walk";
  }
}

// A person at a terminal reads in the scan window's caption that the walk
// is paused, and the walk's own caption comes back when it goes on; a
// scripted run keeps the screen as the walk draws it.
TEST_F(ProgramTest, APausedWalkSaysSoInItsCaptionAtATerminal) {
  install_home();
  drive_c->add_file("A.COM", {0xC3});
  drive_c->add_file("B.COM", {0xC3});
  const auto caption = [](const std::string& screen) { return cells(screen_row(screen, 23), 14, 53); };
  const std::string walking = "╚" + repeat("═", 13) + "╣ A key pauses the scan ╠" + repeat("═", 13) + "╝";
  const std::string paused = "╚" + repeat("═", 8) + "╣ Paused - press any key to go on ╠" + repeat("═", 8) + "╝";
  for (const bool interactive : {true, false}) {
    restart();
    screens.clear();
    pc().keyboard.interactive = interactive;
    std::vector<std::string> polled;  // after the pause
    pc().keyboard.on_poll = [&] {
      if (screens.size() == 3) polled.push_back(pc().video.screen_text());
    };
    type("  {PAUSE}x q");
    EXPECT_EQ(run({"C:\\", "-s"}), 0);
    ASSERT_EQ(screens.size(), 5u) << "title, drive note, the pause, summary, prompt";
    EXPECT_EQ(caption(screens[2]), interactive ? paused : walking) << interactive;
    ASSERT_FALSE(polled.empty());
    EXPECT_EQ(caption(polled.front()), walking) << "the walk goes on under its own caption";
    EXPECT_TRUE(shows(screens[3], "Directories examined")) << "the summary";
    EXPECT_TRUE(shows(polled.back(), "Directory C:\\")) << "its lines where they were going\n" << polled.back();
  }
}

TEST_F(ProgramTest, EndClosesTheReportFile) {
  install_home();
  type("   q");
  EXPECT_EQ(run({"-w"}), 0);
  EXPECT_FALSE(options_state().report_file_open);
  EXPECT_FALSE(report_file.is_open());
  EXPECT_TRUE(shows(report_file.text(), "\r\nScan summary\r\n\r\n"));
}

TEST_F(ProgramTest, CtrlCDuringTheWalkRestoresTheMonitorAndClosesTheReport) {
  install_home();
  const FarPointer block{0x0070, 0x0010};
  pc().memory.set_byte(block.segment, block.offset, 0x5A);
  pc().disk.install_monitor(block);
  type("  ");
  keys.add({{KEY_CTRL_C, true}});
  EXPECT_EQ(run({"C:\\", "-w"}), CTRL_C_STATUS);
  EXPECT_EQ(pc().memory.byte(block.segment, block.offset), 0x5A);
  EXPECT_FALSE(options_state().report_file_open);
  EXPECT_EQ(report_file.times_opened(), 1);
  EXPECT_FALSE(report_file.is_open());
}

TEST_F(ProgramTest, MissingMessageFileEndsTheRunWithStatus1) {
  install_home(false, true);
  const std::string before = pc().video.screen_text();
  type(" ");
  EXPECT_EQ(run({}), 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(shows(screens[0], "!! Can't find messages file (vmsgs.txt) !!"));
  EXPECT_EQ(pc().video.screen_text(), before);
}

// A directory too long to hold leaves the home empty: the files are looked
// for in the current directory, where there are none.
TEST_F(ProgramTest, ProgramPathOf300CharactersEndsWithTheMissingFileWindow) {
  install_home();
  const std::string path = "Z:\\" + std::string(290, 'D') + "\\SCAN.EXE";
  const char* const words[] = {path.c_str()};
  type(" ");
  EXPECT_EQ(run_program([&] { program_main(1, words); }), 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(shows(screens[0], "!! Can't find messages file (vmsgs.txt) !!"));
}

TEST_F(ProgramTest, MissingTitleFileEndsTheRunBeforeTheWordsAreRead) {
  install_home(true, false);
  type(" ");
  EXPECT_EQ(run({"-h"}), 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screen_row(screens[0], 0), "╔" + repeat("═", 78) + "╗");
  EXPECT_TRUE(shows(screens[0], "!! Cannot find file TARNOLD.ILG !!"));
  EXPECT_FALSE(scan_options().ask_settings);
  EXPECT_EQ(ui_state().window_count, 0);
}

}  // namespace
}  // namespace rs::test
