#include <gtest/gtest.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/stop_signals.h"

namespace rs::test {
namespace {

// How a child process ended that installed the stop signals, was sent
// `signals` one after another and then ended with the status they ask for
// ("exit 143"), or first ended by the signal as the program does at its end
// ("signal 15").
std::string child_after(const std::vector<int>& signals, bool end_by_signal, bool ignored = false) {
  const pid_t child = fork();
  if (child == 0) {
    for (const int number : {SIGINT, SIGTERM}) signal(number, ignored ? SIG_IGN : SIG_DFL);
    install_stop_signals();
    install_stop_signals();
    for (const int number : signals) raise(number);
    if (end_by_signal) end_by_stop_signal();
    _exit(stop_signal_status());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                             : "exit " + std::to_string(WEXITSTATUS(status));
}

TEST(StopSignals, TheFirstSignalIsKeptForTheEndTheSecondEndsAtOnce) {
  struct Case {
    std::vector<int> signals;
    bool end_by_signal;
    std::string ended;
  };
  const Case cases[] = {
      {{}, false, "exit 0"},
      {{SIGINT}, false, "exit 130"},
      {{SIGTERM}, false, "exit 143"},
      {{SIGTERM, SIGINT}, false, "signal " + std::to_string(SIGINT)},
      {{SIGINT, SIGINT}, false, "signal " + std::to_string(SIGINT)},
      {{SIGTERM}, true, "signal " + std::to_string(SIGTERM)},
      {{}, true, "exit 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(child_after(c.signals, c.end_by_signal), c.ended) << c.signals.size() << " " << c.end_by_signal;
  }
}

// A program started with the signals ignored, as a shell without job
// control starts one in the background, keeps them ignored.
TEST(StopSignals, SignalsIgnoredAtTheStartStayIgnored) {
  EXPECT_EQ(child_after({SIGINT, SIGTERM, SIGINT}, true, true), "exit 0");
}

TEST(StopSignals, AWaitOnTheirDescriptorEndsWhenOneComes) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);
    install_stop_signals();
    const auto readable = [] {
      fd_set waiting;
      FD_ZERO(&waiting);
      FD_SET(stop_signal_fd(), &waiting);
      timeval none{};
      return select(stop_signal_fd() + 1, &waiting, nullptr, nullptr, &none) == 1;
    };
    const bool quiet_before = !readable();
    raise(SIGTERM);
    _exit(quiet_before && readable() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace rs::test
