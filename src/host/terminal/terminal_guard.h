#pragma once

#include <string_view>

namespace rs {

// Puts the terminal back as it was when the program ends by a signal
// (hang-up, quit, a crash) or through exit(), where the curses shutdown does
// not run. Arm it before curses takes the terminal over: it keeps the
// terminal's modes as they are at that moment. Interrupt and termination
// ask the run to end instead (stop_signals.h).
void arm_terminal_guard(int fd);
// What to send to the terminal to leave the full-screen mode.
void set_terminal_restore_sequence(std::string_view sequence);
// The terminal has been put back in the ordinary way: signals go back to
// what they did before.
void disarm_terminal_guard();
// From a signal handler, for a signal that ends the program: the terminal as
// it was, once (async-signal-safe).
void restore_terminal_from_signal();

// What the terminal's signals asked since the last look.
struct TerminalSignals {
  bool resized = false;    // the terminal has another size
  bool suspend = false;    // SIGTSTP came from outside: the program is to stop
  bool continued = false;  // the program went on after a stop: the screen may be gone
};

// Becomes readable when one of those signals came, so that a wait for input
// can wait for them too; -1 if there is none.
int terminal_signal_fd();
TerminalSignals take_terminal_signals();

// Stops the program as the terminal's Ctrl-Z does: its process group gets
// SIGTSTP, the shell takes the terminal back, and this returns once the
// program goes on (fg). Give the terminal back first.
void stop_like_ctrl_z();

}  // namespace rs
