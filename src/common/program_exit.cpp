#include "common/program_exit.h"

#include "common/part_state.h"
#include "platform/program_end.h"

namespace rs {

void program_exit() {
  if (PartState<ProgramExitRoutine>::exists()) {
    if (const auto& routine = PartState<ProgramExitRoutine>::current().routine) routine();
  }
  end_program(0);
}

}  // namespace rs
