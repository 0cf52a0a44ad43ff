#include "common/program_exit.h"

#include "common/part_state.h"
#include "platform/dos_exit.h"

namespace rs {

void program_exit() {
  if (PartState<ProgramExitRoutine>::exists()) {
    if (const auto& routine = PartState<ProgramExitRoutine>::current().routine) routine();
  }
  dos_exit(0);
}

}  // namespace rs
