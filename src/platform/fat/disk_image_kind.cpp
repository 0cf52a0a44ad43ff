#include "platform/fat/disk_image_kind.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "platform/fat/fat_layout.h"
#include "platform/machine/disk_geometry.h"
#include "platform/machine/disk_partitions.h"
#include "platform/machine/partition_table.h"

namespace rs {

namespace {

using Sector = std::array<uint8_t, SECTOR_BYTES>;

constexpr uint8_t OLD_FLOPPY_MEDIA = 0xF0;
constexpr uint8_t FIXED_DISK_MEDIA = 0xF8;

bool program_header(const Sector& first) {
  return (first[0] == 'M' && first[1] == 'Z') || (first[0] == 'Z' && first[1] == 'M');
}

bool boot_mark(const Sector& first) { return first[510] == 0x55 && first[511] == 0xAA; }

bool dos_partition_entry(const Sector& first) {
  const auto entries = partition_entries(first);
  return entries && std::any_of(entries->begin(), entries->end(), [](const PartitionEntry& entry) {
           return entry.used() && (fat_partition_type(entry.type) || extended_partition_type(entry.type));
         });
}

// The media byte of a FAT boot sector, whatever the disk's size: an image
// shorter than its file system still holds what lies in it.
std::optional<uint8_t> fat_boot_media(const Sector& first) {
  std::string reason;
  const auto layout = read_fat_layout(first, std::numeric_limits<uint64_t>::max(), reason);
  if (!layout || (layout->media != OLD_FLOPPY_MEDIA && layout->media < FIXED_DISK_MEDIA)) return std::nullopt;
  return layout->media;
}

}  // namespace

DiskImageKind disk_image_kind(const SectorStore& disk, DiskImageRule rule) {
  Sector first{};
  if (!disk.read(0, first) || program_header(first)) return DiskImageKind::none;
  const bool met = rule == DiskImageRule::met;
  if (plausible_partition_table(first, disk.size()) && (!met || dos_partition_entry(first))) {
    return DiskImageKind::hard_disk;
  }
  const bool floppy_size = floppy_format(disk.size()).has_value();
  if (const auto media = fat_boot_media(first)) {
    return *media == FIXED_DISK_MEDIA && !floppy_size ? DiskImageKind::fixed_volume : DiskImageKind::floppy;
  }
  return floppy_size && (!met || boot_mark(first)) ? DiskImageKind::floppy : DiskImageKind::none;
}

}  // namespace rs
