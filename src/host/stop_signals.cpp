#include "host/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "host/terminal/terminal_guard.h"

namespace rs {

namespace {

constexpr std::array<int, 2> STOP_SIGNALS = {SIGINT, SIGTERM};
constexpr int SIGNAL_STATUS_BASE = 128;

// Everything the handler touches is plain static data.
volatile sig_atomic_t received = 0;
int wake_pipe[2] = {-1, -1};
bool installed = false;

void on_stop_signal(int number) {
  if (received != 0) {
    restore_terminal_from_signal();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(number, &default_action, nullptr);
    raise(number);  // held until the handler returns, then it ends the program
    return;
  }
  const int saved_errno = errno;
  received = number;
  const char byte = 1;
  if (write(wake_pipe[1], &byte, 1) < 0) {
    // A full pipe already wakes the wait.
  }
  errno = saved_errno;
}

}  // namespace

void install_stop_signals() {
  if (installed) return;
  installed = true;
  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int number : STOP_SIGNALS) {
    // A signal ignored from the start stays ignored: a shell without job
    // control starts a program in the background so, to shield it from the
    // Ctrl-C typed for the programs in front.
    struct sigaction before {};
    if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

int stop_signal_status() { return received == 0 ? 0 : SIGNAL_STATUS_BASE + received; }

int stop_signal_fd() { return wake_pipe[0]; }

void end_by_stop_signal() {
  const int number = received;
  if (number == 0) return;
  std::fflush(nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(number, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
}

}  // namespace rs
