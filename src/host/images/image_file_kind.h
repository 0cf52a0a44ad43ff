#pragma once

#include <string>

#include "host/images/disk_image_decoders.h"
#include "platform/fat/disk_image_kind.h"

namespace rs {

// Whether a host file given as a path is a disk image or a file to scan,
// told from its content as the user named it (disk_image_kind with the
// named rule, over the disk the file holds in the first form of `decoders`
// that takes it). A program (extension COM or EXE) is never an image, and
// neither is anything but a regular file.
DiskImageKind image_file_kind(const std::string& path, DiskImageDecoders decoders = disk_image_decoders());

}  // namespace rs
