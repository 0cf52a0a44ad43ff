#pragma once

#include <functional>

namespace rs {

// What the normal end of the run does; the shell, which knows how, fills it.
struct ProgramExitRoutine {
  std::function<void()> routine;
};

// The normal end of the run (windows closed, screen and monitor restored,
// report file closed, status 0). Any Part may end the run this way.
[[noreturn]] void program_exit();

}  // namespace rs
