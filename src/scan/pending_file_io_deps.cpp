// Stand-in for the disk state of the drive routines, which the file image's
// write-back reads and which is not in this tree yet. It goes when the real
// one arrives.
#include "disk/drive_access.h"

namespace rs {

DiskState& disk_state() {
  static DiskState state;
  return state;
}

}  // namespace rs
