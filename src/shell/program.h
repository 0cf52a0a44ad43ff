#pragma once

#include <cstdint>

namespace rs {

struct ProgramState {
  uint16_t passes = 0;
};

ProgramState& program_state();

// The program's entry: start-up, then the drive loop. Ends through
// program_exit or a fatal end; it does not return.
[[noreturn]] void program_main(int count, const char* const* words);

// The normal end: windows closed, screen and monitor restored, report file
// closed, status 0.
[[noreturn]] void program_exit();

// After the program has ended, whichever way (program_exit, a Ctrl-C, a stop
// from the host): DOS closes the files a program leaves open, so the report
// file is closed here, while the PC it was opened on is still there.
void program_close_files();

}  // namespace rs
