#pragma once

#include "disk/disk_parts.h"
#include "scan/file_image.h"
#include "scan/walk.h"

namespace rs {

// The program's state up to the file scan (see CommonParts).
struct ScanParts : DiskParts {
  PartState<FileImage> image;
  PartState<FileContext> file;
  PartState<WalkState> walk;
};

}  // namespace rs
