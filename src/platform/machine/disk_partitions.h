#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios_disk.h"
#include "platform/storage/sector_store.h"

namespace rs {

// One partition of a hard disk, numbered as fdisk numbers them: 1 to 4 the
// entries of the partition sector, 5 on the logical drives of the extended
// partition in the order of its chain.
struct DiskPartition {
  int number = 0;
  uint8_t type = 0;
  uint64_t first_sector = 0;  // from the start of the disk
  uint64_t sector_count = 0;
  bool logical = false;

  uint64_t offset() const { return first_sector * SECTOR_BYTES; }
  uint64_t bytes() const { return sector_count * SECTOR_BYTES; }
};

// The partitions of a disk: the used primary entries in table order (the
// extended partition itself is none), then the logical drives.
struct PartitionList {
  bool table = false;  // the first sector holds a partition table
  std::vector<DiskPartition> partitions;
  // What was wrong with the chain of the extended partition, one line each.
  std::vector<std::string> problems;
};

// DOS lets one extended partition hold this many logical drives at most.
inline constexpr int MOST_LOGICAL_DRIVES = 24;

// Reads the partition sector and follows the chain of the (first) extended
// partition: each link read once, every link inside the extended partition
// and the disk, at most MOST_LOGICAL_DRIVES logical drives. A chain that
// loops, leaves its partition or the disk, or runs on past that many drives
// stops there, with a line in `problems`; what it gave until then is kept.
// Each link sector gives its first used entry that is not a link as its
// logical drive, and its first link entry as the next.
PartitionList read_partitions(const SectorStore& disk);

// DOS's types of FAT partitions it gives a drive letter: FAT12 (01h),
// FAT16 (04h, 06h, 0Eh) and FAT32 (0Bh, 0Ch).
bool fat_partition_type(uint8_t type);
// The types of an extended partition: 05h, 0Fh, and Linux's 85h.
bool extended_partition_type(uint8_t type);

}  // namespace rs
