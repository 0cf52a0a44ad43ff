// Stand-ins for routines of other subsystems that the file image's write-back
// calls and that are not in this tree yet. Each goes when the real one arrives.
#include "disk/drive_access.h"
#include "platform/program_end.h"
#include "shell/program.h"

namespace rs {

DiskState& disk_state() {
  static DiskState state;
  return state;
}

void program_exit() { end_program(0); }

}  // namespace rs
