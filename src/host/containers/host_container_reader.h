#pragma once

#include <functional>
#include <memory>

#include "host/images/disk_image_decoders.h"
#include "platform/fat/fat_entry.h"
#include "platform/services/container_reader.h"

namespace rs {

// The host's reader of containers, in the formats of the list in
// container_format: archives through libarchive, SZDD and KWAJ files
// through libmspack, disk images (in the forms of `decoders`) through the
// FAT code (whose writes are dated by `clock`). A disk image in raw sectors
// that is a file of a writable drive, and lies in no archive, is written
// where a repair writes.
std::unique_ptr<ContainerReader> make_container_reader(std::function<FatStamp()> clock,
                                                       DiskImageDecoders decoders = disk_image_decoders());

}  // namespace rs
