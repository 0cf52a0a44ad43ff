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

// Whether an entry's type is one of a DOS FAT12 or FAT16 partition (01h,
// 04h, 06h and 0Eh).
bool fat_partition_type(uint8_t type);

// The first entry, in table order, of a DOS FAT12 or FAT16 partition.
std::optional<PartitionEntry> first_fat_partition(std::span<const uint8_t, SECTOR_BYTES> sector);

// The three bytes of a partition entry's address field.
ChsAddress chs_from_bytes(uint8_t head, uint8_t sector_and_cylinder_high, uint8_t cylinder_low);

}  // namespace rs
