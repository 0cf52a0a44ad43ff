#pragma once

#include <functional>
#include <memory>

#include "platform/fat/fat_entry.h"
#include "platform/services/container_reader.h"

namespace rs {

// The host's reader of containers: archives through libarchive, SZDD and
// KWAJ files through libmspack, disk images through the FAT code (whose
// writes are dated by `clock`). A disk image that is a file of a writable
// drive, and lies in no archive, is written where a repair writes.
std::unique_ptr<ContainerReader> make_container_reader(std::function<FatStamp()> clock);

}  // namespace rs
