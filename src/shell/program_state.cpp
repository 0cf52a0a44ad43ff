#include "shell/program_state.h"

namespace rs {

ProgramState::ProgramState() { exit.value.routine = program_exit_routine; }

}  // namespace rs
