#include "platform/fat/fat_layout.h"

#include <bit>

namespace rs {

namespace {

constexpr uint32_t MIN_SECTOR_BYTES = 512;
constexpr uint32_t MAX_SECTOR_BYTES = 4096;
constexpr uint32_t DIR_ENTRY_BYTES = 32;

uint16_t word_at(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t dword_at(std::span<const uint8_t> bytes, size_t at) {
  return word_at(bytes, at) | (static_cast<uint32_t>(word_at(bytes, at + 2)) << 16);
}

// How many cluster entries a FAT of this many bytes holds.
uint64_t fat_capacity(const FatLayout& layout) {
  const uint64_t bytes = layout.fat_bytes();
  return layout.fat32 ? bytes / 4 : layout.fat16 ? bytes / 2 : bytes * 2 / 3;
}

std::optional<FatLayout> refuse(std::string& reason, std::string text) {
  reason = std::move(text);
  return std::nullopt;
}

// The fields only a FAT32 boot sector has; false with the reason when one
// of them is impossible.
bool read_fat32_fields(std::span<const uint8_t, SECTOR_BYTES> boot, FatLayout& layout, std::string& reason) {
  constexpr uint16_t MIRRORING_OFF = 0x80;
  constexpr uint16_t ACTIVE_FAT = 0x0F;
  layout.sectors_per_fat = dword_at(boot, 0x24);
  if (layout.sectors_per_fat == 0) {
    reason = "sectors per FAT 0";
    return false;
  }
  if (layout.root_entries != 0) {
    reason = std::to_string(layout.root_entries) + " root directory entries beside a FAT32 table";
    return false;
  }
  if (const uint16_t version = word_at(boot, 0x2A); version != 0) {
    reason = "FAT32 version " + std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
    return false;
  }
  const uint16_t flags = word_at(boot, 0x28);
  layout.mirrored = (flags & MIRRORING_OFF) == 0;
  layout.active_fat = layout.mirrored ? 0 : static_cast<uint8_t>(flags & ACTIVE_FAT);
  if (layout.active_fat >= layout.fat_count) {
    reason = "active FAT " + std::to_string(layout.active_fat) + " of " + std::to_string(layout.fat_count);
    return false;
  }
  layout.root_cluster = dword_at(boot, 0x2C);
  layout.info_sector = word_at(boot, 0x30);
  return true;
}

}  // namespace

std::optional<FatLayout> read_fat_layout(std::span<const uint8_t, SECTOR_BYTES> boot, uint64_t room,
                                         std::string& reason) {
  FatLayout layout;
  layout.bytes_per_sector = word_at(boot, 0x0B);
  layout.sectors_per_cluster = boot[0x0D];
  const uint32_t reserved = word_at(boot, 0x0E);
  layout.fat_count = boot[0x10];
  layout.root_entries = word_at(boot, 0x11);
  const uint16_t small_total = word_at(boot, 0x13);
  layout.total_sectors = small_total != 0 ? small_total : dword_at(boot, 0x20);
  layout.media = boot[0x15];
  layout.sectors_per_fat = word_at(boot, 0x16);
  layout.fat32 = layout.sectors_per_fat == 0;

  const uint32_t bps = layout.bytes_per_sector;
  if (bps < MIN_SECTOR_BYTES || bps > MAX_SECTOR_BYTES || !std::has_single_bit(bps)) {
    return refuse(reason, "bytes per sector " + std::to_string(bps));
  }
  if (!std::has_single_bit(static_cast<unsigned>(layout.sectors_per_cluster))) {
    return refuse(reason, "sectors per cluster " + std::to_string(layout.sectors_per_cluster));
  }
  if (reserved == 0) return refuse(reason, "no reserved sector for the boot sector");
  if (layout.fat_count == 0) return refuse(reason, "no FAT");
  if (layout.fat32 && !read_fat32_fields(boot, layout, reason)) return std::nullopt;
  if (!layout.fat32 && layout.root_entries == 0) return refuse(reason, "no root directory entries (not FAT12 or FAT16)");

  const uint64_t root_sectors = (static_cast<uint64_t>(layout.root_entries) * DIR_ENTRY_BYTES + bps - 1) / bps;
  const uint64_t data_sector = reserved + static_cast<uint64_t>(layout.fat_count) * layout.sectors_per_fat + root_sectors;
  layout.fat_offset = static_cast<uint64_t>(reserved) * bps;
  layout.root_offset = layout.fat_offset + layout.fat_bytes() * layout.fat_count;
  layout.data_offset = data_sector * bps;

  if (layout.volume_bytes() > room) {
    return refuse(reason, "the file system takes " + std::to_string(layout.volume_bytes()) + " bytes, the disk holds " +
                              std::to_string(room));
  }
  if (data_sector >= layout.total_sectors) {
    return refuse(reason, "the FATs and root directory (" + std::to_string(data_sector) +
                              " sectors) leave no room in " + std::to_string(layout.total_sectors) + " sectors");
  }
  const uint64_t clusters = (layout.total_sectors - data_sector) / layout.sectors_per_cluster;
  if (clusters == 0) return refuse(reason, "no data cluster");
  if (!layout.fat32 && clusters >= FAT16_CLUSTER_LIMIT) {
    return refuse(reason, std::to_string(clusters) + " clusters (not FAT12 or FAT16)");
  }
  if (clusters + 1 > FAT32_LAST_CLUSTER) return refuse(reason, std::to_string(clusters) + " clusters (more than FAT32 has)");
  layout.clusters = static_cast<uint32_t>(clusters);
  layout.fat16 = !layout.fat32 && clusters >= FAT12_CLUSTER_LIMIT;
  if (fat_capacity(layout) < clusters + 2) {
    return refuse(reason, "a FAT of " + std::to_string(layout.sectors_per_fat) + " sectors cannot hold " +
                              std::to_string(clusters) + " clusters");
  }
  if (layout.fat32 && (layout.root_cluster < 2 || layout.root_cluster > clusters + 1)) {
    return refuse(reason, "root directory cluster " + std::to_string(layout.root_cluster) + " outside the clusters");
  }
  return layout;
}

}  // namespace rs
