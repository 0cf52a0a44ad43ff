#include "host/terminal/terminal_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace rs {

namespace {

struct GuardedSignal {
  int number;
  bool fault;  // raised by the faulting instruction itself
};

// SIGPIPE is not among them: the program ignores it and hears of a reader
// that has gone from the write that failed.
constexpr std::array<GuardedSignal, 9> GUARDED_SIGNALS = {{
    {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGABRT, false},
    {SIGSEGV, true}, {SIGBUS, true},   {SIGFPE, true},  {SIGILL, true},
}};

constexpr size_t RESTORE_BYTES = 512;

// Everything a signal handler touches is plain static data.
volatile sig_atomic_t armed = 0;
int resize_pipe[2] = {-1, -1};  // the handler writes a byte: a wait for input wakes up
int guarded_fd = -1;
termios saved_modes{};
bool have_saved_modes = false;
char restore_bytes[RESTORE_BYTES];
size_t restore_length = 0;
std::array<struct sigaction, GUARDED_SIGNALS.size()> previous_actions{};
struct sigaction previous_resize_action {};
bool exit_hook_registered = false;

// Async-signal-safe: write() and tcsetattr() only.
void restore_terminal_now() {
  if (!armed) return;
  armed = 0;
  size_t written = 0;
  while (written < restore_length) {
    const ssize_t n = write(guarded_fd, restore_bytes + written, restore_length - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  if (have_saved_modes) tcsetattr(guarded_fd, TCSANOW, &saved_modes);
}

void on_fatal_signal(int number, siginfo_t* info, void*) {
  restore_terminal_now();
  for (size_t i = 0; i < GUARDED_SIGNALS.size(); ++i) {
    if (GUARDED_SIGNALS[i].number != number) continue;
    sigaction(number, &previous_actions[i], nullptr);
    // A fault comes back when the instruction runs again, now to the earlier
    // handler (the default, or a sanitizer's report); a sent signal is sent again.
    const bool sent = info != nullptr && info->si_code <= 0;
    if (!GUARDED_SIGNALS[i].fault || sent) raise(number);
    return;
  }
}

void on_resize(int) {
  const int saved_errno = errno;
  const char byte = 1;
  if (write(resize_pipe[1], &byte, 1) < 0) {
    // A full pipe already says that the size changed.
  }
  errno = saved_errno;
}

void restore_at_exit() { restore_terminal_now(); }

}  // namespace

void arm_terminal_guard(int fd) {
  guarded_fd = fd;
  have_saved_modes = tcgetattr(fd, &saved_modes) == 0;
  restore_length = 0;
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < GUARDED_SIGNALS.size(); ++i) {
    sigaction(GUARDED_SIGNALS[i].number, &action, &previous_actions[i]);
  }
  if (resize_pipe[0] < 0 && pipe2(resize_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    resize_pipe[0] = resize_pipe[1] = -1;
  }
  struct sigaction resize {};
  resize.sa_handler = on_resize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, &previous_resize_action);
  if (!exit_hook_registered) exit_hook_registered = std::atexit(restore_at_exit) == 0;
  armed = 1;
}

void set_terminal_restore_sequence(std::string_view sequence) {
  // A sequence cut short could leave the terminal worse off than none: then
  // only the terminal's modes are put back.
  const size_t length = sequence.size() <= RESTORE_BYTES ? sequence.size() : 0;
  std::memcpy(restore_bytes, sequence.data(), length);
  restore_length = length;
}

void disarm_terminal_guard() {
  armed = 0;
  for (size_t i = 0; i < GUARDED_SIGNALS.size(); ++i) {
    sigaction(GUARDED_SIGNALS[i].number, &previous_actions[i], nullptr);
  }
  sigaction(SIGWINCH, &previous_resize_action, nullptr);
}

int terminal_resize_fd() { return resize_pipe[0]; }

bool take_terminal_resize() {
  bool any = false;
  char bytes[64];
  while (resize_pipe[0] >= 0 && read(resize_pipe[0], bytes, sizeof bytes) > 0) any = true;
  return any;
}

}  // namespace rs
