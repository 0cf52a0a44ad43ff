#include "shell/program_state.h"

namespace rs {

ProgramState::ProgramState() { exit.value.routine = shell_exit; }

}  // namespace rs
