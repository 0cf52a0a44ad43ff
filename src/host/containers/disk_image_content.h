#pragma once

#include <functional>
#include <memory>

#include "host/containers/container_format.h"
#include "platform/fat/fat_entry.h"
#include "platform/services/container_reader.h"
#include "platform/storage/sector_store.h"

namespace rs {

// A disk image found in the walk (`format` floppy or hard_disk) as a folder:
// a floppy's files at its root; a hard disk's FAT partitions (FAT12, FAT16,
// FAT32) as folders PART1, PART2 ..., numbered as fdisk numbers them, the
// logical drives of an extended partition from PART5 on. Its boot sectors
// come along for the boot-virus test: the partition sector and the first
// sector of every partition of a hard disk, the boot sector of a floppy. The files are
// read, and written where the image can be, through the FAT code, which
// dates what it writes by `clock`. An image shorter than its file system
// serves what it holds.
OpenedContainer read_disk_image(std::shared_ptr<SectorStore> image, ContainerFormat format,
                                const std::function<FatStamp()>& clock);

}  // namespace rs
