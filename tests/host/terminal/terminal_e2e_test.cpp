#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/tmux_session.h"

namespace rs::test {
namespace {

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  static TmuxSession::Options pane(int columns, int rows) {
    TmuxSession::Options options;
    options.columns = columns;
    options.rows = rows;
    return options;
  }

  static void expect_terminal_given_back(const TmuxSession& tmux) {
    EXPECT_EQ(tmux.terminal_modes_after_exit(), "isig icanon echo") << tmux.transcript();
    EXPECT_EQ(tmux.pane_value("#{alternate_on}"), "0") << "the full screen is left";
  }
};

TEST_F(TerminalEndToEnd, TooSmallTerminalSaysWhatItNeedsAndEscStops) {
  TmuxSession tmux({retroscan_binary()}, pane(60, 20));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for("retroscan needs 80 x 25 or more.")) << tmux.transcript();
  const std::string screen = tmux.screen();
  EXPECT_NE(screen.find("The terminal is 60 x 20."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Enlarge it to go on, or press Esc to stop."), std::string::npos);
  EXPECT_EQ(tmux.pane_value("#{alternate_on}"), "1") << "full-screen while it waits";

  tmux.press({"a", "Enter", "Up"});
  EXPECT_FALSE(tmux.wait_for_exit(std::chrono::milliseconds(300))) << "other keys are dropped";
  tmux.press({"Escape"});
  EXPECT_EQ(tmux.wait_for_exit(), 2);
  EXPECT_TRUE(tmux.wait_for("retroscan: stopped: the terminal is smaller than 80 x 25\n--- exit 2"))
      << tmux.transcript();
  expect_terminal_given_back(tmux);
}

// Ctrl-C stops there too, with the status of an interrupted program.
TEST_F(TerminalEndToEnd, TooSmallTerminalStopsAtCtrlCWithStatus130) {
  TmuxSession tmux({retroscan_binary()}, pane(60, 20));
  ASSERT_TRUE(tmux.wait_for("retroscan needs 80 x 25 or more.")) << tmux.transcript();
  tmux.press({"C-c"});
  EXPECT_EQ(tmux.wait_for_exit(), 130);
  EXPECT_TRUE(tmux.wait_for("retroscan: stopped: the terminal is smaller than 80 x 25\n--- exit 130"))
      << tmux.transcript();
  expect_terminal_given_back(tmux);
}

TEST_F(TerminalEndToEnd, MessageFollowsTheSizeAndGoesWhenTheTerminalIsLargeEnough) {
  TmuxSession tmux({retroscan_binary()}, pane(40, 10));
  ASSERT_TRUE(tmux.wait_for("The terminal is 40 x 10.")) << tmux.transcript();
  tmux.resize(79, 30);
  ASSERT_TRUE(tmux.wait_for("The terminal is 79 x 30.")) << tmux.transcript();
  tmux.resize(80, 25);
  EXPECT_TRUE(tmux.wait_for_absence("retroscan needs 80 x 25")) << tmux.transcript();
}

TEST_F(TerminalEndToEnd, TerminalIsGivenBackWhenTheProgramIsKilled) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    TmuxSession tmux({retroscan_binary()}, pane(60, 20));
    ASSERT_TRUE(tmux.wait_for("retroscan needs 80 x 25")) << tmux.transcript();
    const pid_t program = tmux.program_pid();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, signal), 0);
    EXPECT_EQ(tmux.wait_for_exit(), 128 + signal) << tmux.transcript();
    expect_terminal_given_back(tmux);
  }
}

TEST_F(TerminalEndToEnd, TerminalsThatCannotShowTheScreenAreToldApart) {
  struct Case {
    const char* term;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no-such-terminal", "retroscan: the terminal type 'no-such-terminal' is not known on this system"},
      {"dumb", "retroscan: the terminal type 'dumb' cannot place the cursor, so it cannot show the "
               "screen; --headless or --batch run without a terminal"},
  };
  for (const auto& c : cases) {
    TmuxSession tmux({"env", std::string("TERM=") + c.term, retroscan_binary()});
    EXPECT_EQ(tmux.wait_for_exit(), 2) << c.term;
    EXPECT_TRUE(tmux.wait_for(c.error + "\n--- exit 2")) << tmux.transcript();
    EXPECT_EQ(tmux.terminal_modes_after_exit(), "isig icanon echo");
  }
}

TEST(RetroscanCommandLine, HelpAndVersion) {
  const auto help = run_process({retroscan_binary(), "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: retroscan [HOST OPTIONS] [DOS WORDS]\n", 0), 0u) << help.out;
  for (const char* option : {"--drive X:=PATH[:ro]", "--current X:", "--home DIR", "--memory FILE",
                             "--first-mcb SEG", "--memory-out FILE", "--monitor", "--printer FILE|-",
                             "--mono", "--keys TEXT", "--keys-file FILE", "--headless", "--batch",
                             "--screen-log FILE", "--help, --version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.err, "");

  const auto version = run_process({retroscan_binary(), "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "retroscan 0.1.0\n");
}

TEST(RetroscanCommandLine, BadOptionIsOneLineAndStatus2) {
  const auto result = run_process({retroscan_binary(), "C:\\", "--colour"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "retroscan: unknown option --colour (retroscan --help lists the options)\n");
}

TEST(RetroscanCommandLine, WithoutATerminalItSaysHowToRunWithoutOne) {
  const auto result = run_process({retroscan_binary()});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("--headless or --batch"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace rs::test
