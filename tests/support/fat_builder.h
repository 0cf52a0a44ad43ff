#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"

namespace rs::test {

// The shape of a FAT file system to format. A FAT12 or FAT16 one is told
// from its cluster count; FAT32 is asked for. The FATs are as small as will
// hold it.
struct FatFormat {
  uint32_t total_sectors = 0;
  uint8_t sectors_per_cluster = 1;
  uint16_t root_entries = 224;
  uint8_t media = 0xF0;
  uint16_t sectors_per_track = 18;
  uint16_t heads = 2;
  uint32_t hidden_sectors = 0;  // in front of it on its disk: where its partition starts
  uint8_t fat_count = 2;
  uint16_t reserved_sectors = 1;
  bool fat32 = false;  // then root_entries is 0, and the root a chain from cluster 2
  // FAT32: with mirroring off only the active FAT is kept; the others are
  // left as formatted.
  bool mirrored = true;
  uint8_t active_fat = 0;
};

// The floppy formats as DOS formats them, by kilobytes: 360, 720, 1200, 1440
// or 2880.
FatFormat floppy_format(int kilobytes);

// The FAT16 partition of a hard disk of this many megabytes that runs from
// `first_sector` to the end of the disk, clusters of four sectors.
FatFormat hard_disk_format(int megabytes, uint32_t first_sector = 63, uint16_t heads = 16,
                           uint16_t sectors_per_track = 63);

// A FAT32 file system of this many sectors as mkfs.fat lays it out: 32
// reserved sectors (FSInfo in sector 1, a copy of the boot sector in 6),
// clusters of `sectors_per_cluster`.
FatFormat fat32_format(uint32_t total_sectors, uint8_t sectors_per_cluster = 1, uint8_t media = 0xF8);
// FAT32 on a 1.44M floppy, as mkfs.fat -F 32 formats one.
FatFormat fat32_floppy_format();
// A FAT32 partition of 6 MiB from sector 63 of a hard disk; with mirroring
// off, the second FAT is the active one.
FatFormat fat32_partition_format(uint8_t sectors_per_cluster, bool mirrored = true);

// A date and a time in a directory entry's packed forms.
constexpr uint16_t packed_date(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr uint16_t packed_time(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// How an entry is written: its attributes (a directory's gain the directory
// bit; directories have no archive bit unless asked), the long name stored
// in front of it when it has one, and its date and time in their packed
// forms.
struct EntryOptions {
  uint8_t attributes = ATTR_ARCHIVE;
  std::string long_name{};
  uint16_t date = packed_date(1993, 3, 10);
  uint16_t time = packed_time(9, 5, 24);
};

// A FAT12 or FAT16 file system built in memory, as a formatter and a tool
// copying files onto the disk would leave it: clusters are taken lowest
// first, so a file written after a deletion fills the gaps it left and its
// chain is fragmented; an entry takes the first free slots of its directory,
// and a full subdirectory grows by a cluster. Paths are stored 8.3 names
// with '/' between them ("SUB/DEEP/X.COM"). A file that does not fit fails
// the test.
class FatBuilder {
 public:
  explicit FatBuilder(const FatFormat& format);

  // The label in the boot sector and as the root's volume label entry.
  void set_label(std::string_view label);
  void add_file(std::string_view path, const std::vector<uint8_t>& content, const EntryOptions& options = {});
  void add_directory(std::string_view path, const EntryOptions& options = {.attributes = 0});
  // Marks the entry (and its long name) deleted and frees its clusters.
  void remove(std::string_view path);

  const FatFormat& format() const { return format_; }
  bool fat16() const { return fat16_; }
  bool fat32() const { return format_.fat32; }
  uint32_t clusters() const { return clusters_; }
  uint32_t cluster_bytes() const { return format_.sectors_per_cluster * 512u; }
  uint32_t free_clusters() const;

  // The file system's own bytes, from its boot sector on.
  const std::vector<uint8_t>& volume() const { return bytes_; }
  // The whole disk: the volume itself, or for one with hidden sectors a
  // partition sector whose one active entry holds it, of `type` (or, for 0,
  // 0Ch for FAT32 and 06h for the others).
  std::vector<uint8_t> disk(uint8_t type = 0) const;

 private:
  struct Slot {
    uint32_t directory = 0;  // first cluster; 0 the root
    uint64_t offset = 0;     // of the entry in the volume
  };

  void format_volume();
  void format_fat32_fields();
  // FSInfo's free count and next free cluster as the FAT has them.
  void update_info();
  uint32_t fat_get(uint32_t cluster) const;
  void fat_set(uint32_t cluster, uint32_t value);
  uint32_t end_mark() const { return format_.fat32 ? 0x0FFFFFFF : fat16_ ? 0xFFFF : 0xFFF; }
  uint32_t entry_cluster(uint64_t entry) const;
  uint32_t take_cluster(uint32_t previous);
  uint64_t cluster_offset(uint32_t cluster) const;
  std::vector<uint64_t> directory_slots(uint32_t directory) const;
  std::vector<uint64_t> free_slots(uint32_t directory, size_t count);
  uint32_t directory_of(std::string_view path, std::string& name) const;
  Slot find(std::string_view path) const;
  void put_entry(uint32_t directory, const std::string& name, uint8_t attributes, uint32_t cluster,
                 uint32_t size, const EntryOptions& options);

  FatFormat format_;
  uint32_t sectors_per_fat_ = 0;
  uint32_t clusters_ = 0;
  uint32_t free_hint_ = 2;  // no cluster below it is free
  bool fat16_ = false;
  uint64_t fat_offset_ = 0;
  uint64_t root_offset_ = 0;
  uint64_t data_offset_ = 0;
  std::vector<uint8_t> bytes_;
};

// "FOO.EXE" as a directory entry stores it: "FOO     EXE".
std::string stored_name(std::string_view name);

// The 16 bytes of a partition entry, addresses from logical sectors under the
// given geometry.
std::vector<uint8_t> partition_entry(uint8_t boot_flag, uint8_t type, uint32_t first_sector, uint32_t count,
                                     int heads, int sectors_per_track);

}  // namespace rs::test
