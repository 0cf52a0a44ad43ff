#include "host/containers/container_format.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/fat/fat_layout.h"
#include "platform/machine/disk_geometry.h"
#include "platform/machine/disk_partitions.h"
#include "platform/machine/partition_table.h"

namespace rs {

namespace {

using Sector = std::array<uint8_t, SECTOR_BYTES>;

constexpr uint64_t ISO_MARK_OFFSET = 32769;
constexpr std::string_view ISO_MARK = "CD001";
constexpr uint8_t FIRST_FIXED_MEDIA = 0xF8;
constexpr uint8_t OLD_FLOPPY_MEDIA = 0xF0;

bool starts_with(const Sector& bytes, size_t at, std::string_view mark) {
  return std::equal(mark.begin(), mark.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// Marks at the start of the file, by format.
bool archive_mark(const Sector& s) {
  static constexpr std::array<std::string_view, 10> marks = {
      std::string_view("PK\x03\x04", 4),          // ZIP
      std::string_view("PK\x05\x06", 4),          // an empty ZIP
      std::string_view("7z\xBC\xAF\x27\x1C", 6),  // 7z
      std::string_view("Rar!\x1A\x07", 6),        // RAR 4 and 5
      std::string_view("MSCF\0\0\0\0", 8),        // CAB
      std::string_view("\x1F\x8B\x08", 3),        // gzip
      std::string_view("\xFD" "7zXZ\0", 6),       // xz
      std::string_view("\x1F\x9D", 2),            // compress
      std::string_view("LZIP", 4),                // lzip
      std::string_view("\x28\xB5\x2F\xFD", 4),    // zstd
  };
  for (const auto mark : marks) {
    if (starts_with(s, 0, mark)) return true;
  }
  const bool bzip2 = starts_with(s, 0, "BZh") && s[3] >= '1' && s[3] <= '9';
  // LHA: "-lh5-" and the like after the header's length and checksum.
  const bool lha = s[2] == '-' && (s[3] == 'l') && (s[4] == 'h' || s[4] == 'z') && s[6] == '-' && s[20] <= 3;
  return bzip2 || lha || starts_with(s, 257, "ustar");
}

bool plausible_media(uint8_t media) { return media == OLD_FLOPPY_MEDIA || media >= FIRST_FIXED_MEDIA; }

// A FAT12 or FAT16 boot sector, whatever the file's size: an image shorter
// than its file system still holds what lies in it.
bool fat_boot_sector(const Sector& s) {
  std::string reason;
  const auto layout = read_fat_layout(s, UINT64_MAX, reason);
  return layout && plausible_media(layout->media);
}

// A partition table with a FAT partition, or an extended one that may hold
// FAT logical drives.
bool fat_partition_table(const Sector& s, uint64_t size) {
  const auto entries = partition_entries(s);
  if (!entries || !plausible_partition_table(s, size)) return false;
  return std::any_of(entries->begin(), entries->end(), [](const PartitionEntry& entry) {
    return entry.used() && (fat_partition_type(entry.type) || extended_partition_type(entry.type));
  });
}

bool empty_sector(const Sector& s) {
  return std::all_of(s.begin(), s.end(), [](uint8_t b) { return b == 0; });
}

bool read_at(const SectorStore& file, std::span<const uint8_t> head, uint64_t offset, std::span<uint8_t> into) {
  if (offset + into.size() <= head.size()) {
    std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  }
  return file.read(offset, into);
}

}  // namespace

ContainerFormat container_format(const SectorStore& file, uint64_t size, std::span<const uint8_t> head) {
  Sector first{};
  const size_t got = static_cast<size_t>(std::min<uint64_t>(size, first.size()));
  if (got < 4 || !read_at(file, head, 0, std::span(first).first(got))) return ContainerFormat::none;
  if ((first[0] == 'M' && first[1] == 'Z') || (first[0] == 'Z' && first[1] == 'M')) return ContainerFormat::none;
  if (starts_with(first, 0, "SZDD\x88\xF0\x27\x33")) return ContainerFormat::szdd;
  if (starts_with(first, 0, "KWAJ\x88\xF0\x27\xD1")) return ContainerFormat::kwaj;
  if (archive_mark(first)) return ContainerFormat::archive;
  if (got == first.size() && fat_partition_table(first, size)) return ContainerFormat::hard_disk;
  // A floppy image of a standard size keeps its boot sector where a virus
  // has written over the BPB.
  const bool boot_mark = first[510] == 0x55 && first[511] == 0xAA;
  if (got == first.size() && (fat_boot_sector(first) || (floppy_format(size) && boot_mark))) {
    return ContainerFormat::floppy;
  }
  const bool may_be_cd = empty_sector(first) || boot_mark;
  if (!may_be_cd || size < FORMAT_CHECK_BYTES) return ContainerFormat::none;
  std::array<uint8_t, ISO_MARK.size()> mark{};
  if (!read_at(file, head, ISO_MARK_OFFSET, mark)) return ContainerFormat::none;
  return std::equal(mark.begin(), mark.end(), ISO_MARK.begin(), [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); })
             ? ContainerFormat::archive
             : ContainerFormat::none;
}

}  // namespace rs
