#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/bios_disk.h"

namespace rs {

// A cylinder/head/sector address as a partition entry stores it.
struct ChsAddress {
  uint16_t cylinder = 0;
  uint8_t head = 0;
  uint8_t sector = 0;  // from 1
};

struct PartitionEntry {
  uint8_t boot_flag = 0;
  uint8_t type = 0;
  ChsAddress first;
  ChsAddress last;
  uint32_t first_sector = 0;  // logical
  uint32_t sector_count = 0;

  bool used() const { return type != 0 && sector_count != 0; }
};

inline constexpr size_t PARTITION_TABLE_OFFSET = 0x1BE;
inline constexpr size_t PARTITION_ENTRY_BYTES = 16;

// The four entries of a partition sector; nothing when the sector does not
// end in 55h AAh.
std::optional<std::array<PartitionEntry, 4>> partition_entries(std::span<const uint8_t, SECTOR_BYTES> sector);

// Whether a sector looks like a partition table of a disk of `disk_bytes`:
// it ends in 55h AAh, every used entry's boot flag is 00h or 80h, and at
// least one used entry starts after the partition sector and inside the
// disk. What an unused entry holds does not count, nor does a used one that
// starts on the partition sector or past the end (as in an image cut short),
// as long as another one makes sense. (The boot sector of a disk without
// partitions rarely passes.)
bool plausible_partition_table(std::span<const uint8_t, SECTOR_BYTES> sector, uint64_t disk_bytes);

// The three bytes of a partition entry's address field.
ChsAddress chs_from_bytes(uint8_t head, uint8_t sector_and_cylinder_high, uint8_t cylinder_low);

}  // namespace rs
