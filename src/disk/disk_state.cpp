#include "disk/disk_state.h"

#include "common/part_state.h"

namespace rs {

DiskState& disk_state() { return PartState<DiskState>::current(); }

}  // namespace rs
