/*
 * Works out cylinders, heads and sectors per track for disk images. A floppy image can be matched
 * by its exact size. Otherwise heads and sectors per track come from the boot sector or a
 * partition entry, with fixed defaults when those values cannot be used. Both geometry functions
 * end in covering, which takes the cylinder count from the disk's size.
 */
#include "platform/machine/disk_geometry.h"

#include <algorithm>
#include <array>

#include "platform/machine/partition_table.h"

namespace rs {

namespace {

constexpr std::array<FloppyFormat, 5> FLOPPY_FORMATS = {{
    {"360K", 360, {40, 2, 9}, 0xFD},     // 5.25" double density
    {"720K", 720, {80, 2, 9}, 0xF9},     // 3.5" double density
    {"1.2M", 1200, {80, 2, 15}, 0xF9},   // 5.25" high density
    {"1.44M", 1440, {80, 2, 18}, 0xF0},  // 3.5" high density
    {"2.88M", 2880, {80, 2, 36}, 0xF0},  // 3.5" extra density
}};

constexpr uint8_t FLOPPY_HEADS = 2;
constexpr uint8_t FLOPPY_SECTORS_PER_TRACK = 18;
constexpr uint32_t MOST_SECTORS_PER_TRACK = 63;
constexpr uint32_t MOST_HEADS = 255;
constexpr uint8_t DEFAULT_HEADS = 16;
constexpr uint8_t DEFAULT_SECTORS_PER_TRACK = 63;
constexpr uint32_t BIOS_CYLINDERS = 1024;
constexpr uint16_t CLIPPED_CYLINDER = 1023;  // where partition tools stop counting

// True when a stored address names this logical sector under the geometry;
// an address clipped at the last cylinder the BIOS reaches agrees with any
// sector beyond it.
bool chs_agrees(const ChsAddress& chs, uint32_t lba, uint32_t heads, uint32_t sectors) {
  // Sectors count from 1 and heads from 0, so a sector may equal the sectors per track while a
  // head must stay below the head count.
  if (chs.sector == 0 || chs.sector > sectors || chs.head >= heads) return false;
  // Cylinder 0, head 1, sector 1 with 16 heads of 63 sectors gives (0 * 16 + 1) * 63 + 1 - 1 = 63.
  const uint64_t named = (static_cast<uint64_t>(chs.cylinder) * heads + chs.head) * sectors + chs.sector - 1;
  if (chs.cylinder == CLIPPED_CYLINDER && lba >= named) return true;
  return named == lba;
}

DiskGeometry covering(uint64_t sectors, uint8_t heads, uint8_t sectors_per_track) {
  const uint64_t per_cylinder = static_cast<uint64_t>(heads) * sectors_per_track;
  // Rounds up so that a partly filled last cylinder counts: at 36 sectors per cylinder, 2880
  // sectors give 80 cylinders and 2881 give 81. An empty disk still gets one. Heads and sectors
  // per track must not be zero, as they form the divisor.
  const uint64_t cylinders = std::clamp<uint64_t>((sectors + per_cylinder - 1) / per_cylinder, 1, BIOS_CYLINDERS);
  return {static_cast<uint16_t>(cylinders), heads, sectors_per_track};
}

}  // namespace

std::optional<FloppyFormat> floppy_format(uint64_t bytes) {
  for (const FloppyFormat& format : FLOPPY_FORMATS) {
    if (bytes == static_cast<uint64_t>(format.kilobytes) * 1024) return format;
  }
  return std::nullopt;
}

std::string floppy_sizes_text() {
  std::string text;
  for (size_t i = 0; i < FLOPPY_FORMATS.size(); ++i) {
    if (i > 0) text += i + 1 == FLOPPY_FORMATS.size() ? " or " : ", ";
    text += FLOPPY_FORMATS[i].name;
  }
  return text;
}

DiskGeometry boot_sector_floppy_geometry(std::span<const uint8_t, SECTOR_BYTES> boot, uint64_t sectors) {
  const uint32_t per_track = boot[0x18] | (boot[0x19] << 8);
  const uint32_t heads = boot[0x1A] | (boot[0x1B] << 8);
  // These limits keep the divisor in covering above zero and let both values fit the 8-bit casts
  // below.
  if (per_track == 0 || per_track > MOST_SECTORS_PER_TRACK || heads == 0 || heads > MOST_HEADS) {
    return covering(sectors, FLOPPY_HEADS, FLOPPY_SECTORS_PER_TRACK);
  }
  return covering(sectors, static_cast<uint8_t>(heads), static_cast<uint8_t>(per_track));
}

DiskGeometry hard_disk_geometry(std::span<const uint8_t, SECTOR_BYTES> partition_sector, uint64_t bytes) {
  const uint64_t sectors = bytes / SECTOR_BYTES;
  if (const auto entries = partition_entries(partition_sector)) {
    for (const PartitionEntry& entry : *entries) {
      // Head FFh would mean 256 heads, too many for the 8-bit field, and sector 0 would make the
      // divisor in covering zero.
      if (!entry.used() || entry.last.head == 0xFF || entry.last.sector == 0) continue;
      // The entry is taken to end on the last sector of a cylinder, so an end at head 15, sector
      // 63 suggests 16 heads of 63 sectors. The checks below put that guess to the test.
      const uint32_t heads = entry.last.head + 1u;
      const uint32_t per_track = entry.last.sector;
      const uint64_t end = static_cast<uint64_t>(entry.first_sector) + entry.sector_count;
      if (end > sectors) continue;
      if (!chs_agrees(entry.first, entry.first_sector, heads, per_track)) continue;
      // The end is one past the last sector, hence the minus one; used() has ruled out an empty
      // partition. The first entry whose two addresses both agree decides.
      if (!chs_agrees(entry.last, static_cast<uint32_t>(end - 1), heads, per_track)) continue;
      return covering(sectors, static_cast<uint8_t>(heads), static_cast<uint8_t>(per_track));
    }
  }
  return covering(sectors, DEFAULT_HEADS, DEFAULT_SECTORS_PER_TRACK);
}

}  // namespace rs
