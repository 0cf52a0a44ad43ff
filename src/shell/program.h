#pragma once

#include <cstdint>

namespace rs {

struct ShellState {
  uint16_t passes = 0;
};

ShellState& shell_state();

// The program's entry: start-up, then the drive loop. Ends through
// program_exit or a fatal end; it does not return.
[[noreturn]] void program_main(int count, const char* const* words);

// What program_exit does: windows closed, screen and monitor restored, report
// file closed, status 0.
[[noreturn]] void program_exit_routine();

}  // namespace rs
