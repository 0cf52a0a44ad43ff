#pragma once

#include <memory>

#include "platform/bios_disk.h"

namespace rs {

// A hard disk that no image stands for: a partition sector with one active
// FAT16 partition, whose clean boot sector and empty FATs follow; every other
// sector reads as zeros. Nothing is held but those few sectors.
std::unique_ptr<SectorDisk> make_clean_hard_disk();

}  // namespace rs
