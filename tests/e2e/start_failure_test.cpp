// What the program says when it cannot start, or is given what it cannot use.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace rs::test {
namespace {

using StartFailureTest = EndToEndTest;

// The window's text also goes to standard error, with the file that was
// looked for and the host folder it was looked for in.
TEST_F(StartFailureTest, MissingDataFilesEndTheRunWithTheirWindowAfterOneKey) {
  struct Case {
    std::string home;
    std::string line;
    std::string file;
    bool over_background;  // the title file is looked for once the background is drawn
  };
  const Case cases[] = {
      {empty_home(), "!! Can't find messages file (vmsgs.txt) !!", "Z:\\vmsgs.txt", false},
      {home_without_title(), "!! Cannot find file TARNOLD.ILG !!", "Z:\\TARNOLD.ILG", true},
  };
  for (const auto& c : cases) {
    const BatchRun run = batch({"--home", c.home, "C:\\"});
    EXPECT_EQ(run.status(), 1) << c.line;
    EXPECT_EQ(run.err(), "retroscan: " + c.line + " Aborting... (" + c.file + " in " +
                             std::filesystem::canonical(c.home).string() + ")\n");
    ASSERT_EQ(run.screens.size(), 1u) << c.line << ": one key, then the end";
    const std::string& screen = run.screens[0];
    EXPECT_TRUE(contains(screen, "Error message")) << screen;
    EXPECT_TRUE(contains(screen, c.line)) << screen;
    EXPECT_TRUE(contains(screen, "Aborting...")) << screen;
    EXPECT_EQ(cells(screen_row(screen, 0), 0, 1), c.over_background ? "╔" : " ") << screen;
  }
}

TEST_F(StartFailureTest, MissingMessageFileInATerminalWaitsForAKeyAndGivesTheTerminalBack) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux({retroscan_binary(), "--home", empty_home()}, pane());
  ASSERT_TRUE(tmux.wait_for("!! Can't find messages file (vmsgs.txt) !!")) << tmux.transcript();
  EXPECT_TRUE(contains(tmux.screen(), "Aborting..."));
  EXPECT_FALSE(tmux.exit_status()) << "it waits for a key";
  tmux.press({"x"});
  EXPECT_EQ(tmux.wait_for_exit(), 1) << tmux.transcript();
  EXPECT_EQ(tmux.terminal_modes_after_exit(), "isig icanon echo");
  EXPECT_EQ(tmux.pane_value("#{alternate_on}"), "0");
}

TEST_F(StartFailureTest, HostLevelProblemsAreOneLineOnStandardErrorAndStatus2) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  const Case cases[] = {
      {{"--batch", "--colour", "C:\\"},
       "retroscan: unknown option --colour (retroscan --help lists the options)\n"},
      {{"--batch", "--keys-file", work.file("missing.keys"), "C:\\"},
       "retroscan: --keys-file " + work.file("missing.keys") + ": the file cannot be read\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult result = retroscan(c.arguments);
    EXPECT_EQ(result.status, 2) << c.line;
    EXPECT_EQ(result.err, c.line);
    EXPECT_EQ(result.out, "");
  }
}

// Message files that are not what the program expects: conversions it does
// not give arguments for are shown as they stand, messages beyond the last
// slot are left aside, and a file too short to hold every message the
// program uses ends the run like a missing one.
TEST_F(StartFailureTest, UnusualMessageFilesGetAClearAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> messages;
    int status;
    std::string shown;
  };
  std::vector<std::string> pointer_writes = built_messages();
  pointer_writes[48] = "Drive %c:%n is next %n%n";
  std::vector<std::string> many_strings = built_messages();
  many_strings[14] = "%s%s%s%s";
  std::vector<std::string> thousand = built_messages();
  while (thousand.size() < 1000) thousand.push_back("spare %s%n%s %d");
  std::vector<std::string> short_file = built_messages();
  short_file.resize(183);
  // The unknown switch -g is a mistake a batch run ends with status 2 for.
  const Case cases[] = {
      {"%n", pointer_writes, 2, "Drive C:%n is next %n%n"},
      {"%s%s%s%s with one argument", many_strings, 2, "-g%s%s%s"},
      {"1000 messages", thousand, 2, "Infected boot sectors            0"},
      {"183 messages", short_file, 1, "It holds 183 of 184 messages"},
  };
  for (const auto& c : cases) {
    const BatchRun run = batch({"--home", home_with_messages(c.messages), "C:\\", "-g", "-s"});
    EXPECT_EQ(run.status(), c.status) << c.name << "\n" << run.err();
    EXPECT_FALSE(run.screen_with(c.shown).empty()) << c.name;
    if (c.status == 1) {
      EXPECT_EQ(run.screens.size(), 1u) << c.name << ": one key, then the end";
    }
  }
}

}  // namespace
}  // namespace rs::test
