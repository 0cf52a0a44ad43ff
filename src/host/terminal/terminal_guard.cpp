#include "host/terminal/terminal_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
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
// that has gone from the write that failed. Nor are SIGINT and SIGTERM: they
// ask the run to end at its next look at the keyboard.
constexpr std::array<GuardedSignal, 7> GUARDED_SIGNALS = {{
    {SIGHUP, false}, {SIGQUIT, false}, {SIGABRT, false},
    {SIGSEGV, true}, {SIGBUS, true},   {SIGFPE, true},  {SIGILL, true},
}};

// Signals about the terminal, which a wait for input hears of.
constexpr std::array<int, 3> TERMINAL_SIGNALS = {SIGWINCH, SIGTSTP, SIGCONT};

constexpr size_t RESTORE_BYTES = 512;

// Everything a signal handler touches is plain static data.
volatile sig_atomic_t armed = 0;
int signal_pipe[2] = {-1, -1};  // a terminal signal writes a byte: a wait for input wakes up
// Lock-free, so a handler may set them and the program take them whole.
std::atomic<bool> resized{false};
std::atomic<bool> suspend_asked{false};
std::atomic<bool> continued{false};
static_assert(std::atomic<bool>::is_always_lock_free);
int guarded_fd = -1;
termios saved_modes{};
bool have_saved_modes = false;
char restore_bytes[RESTORE_BYTES];
size_t restore_length = 0;
std::array<struct sigaction, GUARDED_SIGNALS.size()> previous_actions{};
std::array<struct sigaction, TERMINAL_SIGNALS.size()> previous_terminal_actions{};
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

void on_terminal_signal(int number) {
  const int saved_errno = errno;
  if (number == SIGWINCH) resized = true;
  if (number == SIGTSTP) suspend_asked = true;
  if (number == SIGCONT) continued = true;
  const char byte = 1;
  if (write(signal_pipe[1], &byte, 1) < 0) {
    // A full pipe already wakes the wait.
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
  if (signal_pipe[0] < 0 && pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    signal_pipe[0] = signal_pipe[1] = -1;
  }
  // Installed before curses starts, which then leaves SIGTSTP alone: the
  // program stops between two of its own steps, not inside a curses call.
  struct sigaction terminal {};
  terminal.sa_handler = on_terminal_signal;
  terminal.sa_flags = SA_RESTART;
  sigemptyset(&terminal.sa_mask);
  for (size_t i = 0; i < TERMINAL_SIGNALS.size(); ++i) {
    sigaction(TERMINAL_SIGNALS[i], &terminal, &previous_terminal_actions[i]);
  }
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
  for (size_t i = 0; i < TERMINAL_SIGNALS.size(); ++i) {
    sigaction(TERMINAL_SIGNALS[i], &previous_terminal_actions[i], nullptr);
  }
}

void restore_terminal_from_signal() { restore_terminal_now(); }

int terminal_signal_fd() { return signal_pipe[0]; }

TerminalSignals take_terminal_signals() {
  char bytes[64];
  while (signal_pipe[0] >= 0 && read(signal_pipe[0], bytes, sizeof bytes) > 0) {
  }
  return {resized.exchange(false), suspend_asked.exchange(false), continued.exchange(false)};
}

void stop_like_ctrl_z() {
  struct sigaction stop {};
  struct sigaction ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigset_t before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &before);
  // The whole process group, as the terminal's own Ctrl-Z: a shell script
  // that started the program stops with it, and fg goes on with both. A group
  // that no shell looks after is not stopped, and the program goes on at once.
  kill(0, SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace rs
