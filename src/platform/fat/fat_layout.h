#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/bios_disk.h"

namespace rs {

// Where the parts of a FAT12, FAT16 or FAT32 file system lie, as its boot
// sector says, in bytes from the start of the volume.
struct FatLayout {
  uint16_t bytes_per_sector = 0;
  uint8_t sectors_per_cluster = 0;
  uint8_t fat_count = 0;
  uint8_t media = 0;
  uint32_t sectors_per_fat = 0;
  uint32_t total_sectors = 0;
  uint32_t root_entries = 0;  // of FAT12 and FAT16, whose root has a place of its own
  uint64_t fat_offset = 0;
  uint64_t root_offset = 0;
  uint64_t data_offset = 0;
  uint32_t clusters = 0;  // data clusters, numbered 2 to clusters + 1
  bool fat16 = false;
  bool fat32 = false;
  // FAT32: the root directory is a cluster chain; the FSInfo sector (0 for
  // none) holds a hint of the free cluster count; with mirroring off only
  // the active copy of the FAT is read and written.
  uint32_t root_cluster = 0;
  uint32_t info_sector = 0;
  bool mirrored = true;
  uint8_t active_fat = 0;

  uint32_t cluster_bytes() const { return static_cast<uint32_t>(bytes_per_sector) * sectors_per_cluster; }
  uint64_t fat_bytes() const { return static_cast<uint64_t>(sectors_per_fat) * bytes_per_sector; }
  uint64_t volume_bytes() const { return static_cast<uint64_t>(total_sectors) * bytes_per_sector; }
  // "FAT12", "FAT16" or "FAT32".
  const char* type_name() const { return fat32 ? "FAT32" : fat16 ? "FAT16" : "FAT12"; }
};

// FAT12 has fewer clusters than this, FAT16 fewer than FAT16_CLUSTER_LIMIT.
// FAT32 is told by its boot sector (no FAT16 table size), whatever its
// cluster count, as DOS and Linux tell it; its 28-bit entries reach
// cluster FAT32_LAST_CLUSTER.
inline constexpr uint32_t FAT12_CLUSTER_LIMIT = 4085;
inline constexpr uint32_t FAT16_CLUSTER_LIMIT = 65525;
inline constexpr uint32_t FAT32_LAST_CLUSTER = 0x0FFFFFF6;

// The layout a boot sector describes, when every value is possible and the
// whole file system fits in `room` bytes; otherwise nothing, and `reason`
// says which value is wrong.
std::optional<FatLayout> read_fat_layout(std::span<const uint8_t, SECTOR_BYTES> boot, uint64_t room,
                                         std::string& reason);

}  // namespace rs
