#pragma once

#include "disk/disk_state.h"
#include "report/report_parts.h"

namespace rs {

// The program's state up to the disk layer (see CommonParts).
struct DiskParts : ReportParts {
  PartState<DiskState> disk;
};

}  // namespace rs
