#pragma once

#include <string_view>

namespace rs {

// Puts the terminal back as it was when the program ends by a signal
// (interrupt, termination, hang-up, a crash) or through exit(), where the
// curses shutdown does not run. Arm it before curses takes the terminal over:
// it keeps the terminal's modes as they are at that moment.
void arm_terminal_guard(int fd);
// What to send to the terminal to leave the full-screen mode.
void set_terminal_restore_sequence(std::string_view sequence);
// The terminal has been put back in the ordinary way: signals go back to
// what they did before.
void disarm_terminal_guard();

// Becomes readable when the terminal's size changes, so that a wait for
// input can wait for that too; -1 if there is none.
int terminal_resize_fd();
// True once after one or more changes of the terminal's size.
bool take_terminal_resize();

}  // namespace rs
