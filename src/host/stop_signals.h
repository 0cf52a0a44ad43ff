#pragma once

namespace rs {

// SIGINT and SIGTERM ask the run to end. It ends where the program next
// looks at the keyboard (between two files of the walk, at a prompt) by the
// same road as a Ctrl-C: a rewrite under way is finished first, the report
// closed, the terminal given back. A second one before then ends the program
// at once, the terminal given back. One that was ignored when the program
// started stays ignored. Installing again does nothing more.
void install_stop_signals();

// 128 + the first of those signals to come, as a shell gives the status of
// a program it ended; 0 while none came.
int stop_signal_status();

// Becomes readable once one has come, so that a wait for input ends; -1 if
// there is none.
int stop_signal_fd();

// After the run has ended and every output is closed: a program ended by a
// signal also dies of it, so that the shell or script that started it knows
// that it was interrupted. Returns when no such signal came.
void end_by_stop_signal();

}  // namespace rs
