#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"

namespace rs::test {

// A FAT12, FAT16 or FAT32 file system read by the tests on their own, for
// what the tools (mdir, mtype, fsck.fat -n) would say of an image held in
// memory.
// Paths are 8.3 names with '/' between them ("SUB/DEEP/X.COM"), in any case.
class FatReader {
 public:
  // The file system whose boot sector is `offset` bytes into the disk.
  explicit FatReader(std::span<const uint8_t> disk, uint64_t offset = 0);

  // The entries of a directory ("" the root) in the order they are stored:
  // the label, ".", "..", files and directories; no deleted entries and no
  // pieces of long names.
  std::vector<DirEntry> listing(std::string_view directory) const;
  // The label as the root's volume label entry holds it, trailing blanks
  // cut; empty without one.
  std::string label() const;
  // A file's bytes, as far as its size and chain go; nothing without the file.
  std::optional<std::vector<uint8_t>> content(std::string_view path) const;

  // What fsck.fat would mend, one line each; empty when the file system is in
  // order: FAT copies that differ or do not start with the media descriptor,
  // chains that leave the clusters, meet a free or bad cluster, loop or cross
  // another, a size its chain does not match, "." and ".." that do not lead
  // where they should, long names without their entry, clusters in use that
  // no entry reaches, a FAT32 FSInfo free count that is neither right nor
  // marked unknown.
  std::vector<std::string> faults() const;

  uint32_t clusters() const { return clusters_; }
  bool fat32() const { return fat32_; }
  // FAT32's FSInfo: the free count and next free cluster it holds.
  uint32_t info_free_count() const;
  uint32_t info_next_free() const;
  uint32_t cluster_bytes() const { return cluster_bytes_; }
  uint32_t free_clusters() const;

 private:
  struct Found {
    uint32_t cluster = 0;
    uint32_t size = 0;
    uint8_t attributes = 0;
  };

  uint32_t fat_get(uint32_t cluster) const;
  uint32_t fat_get(uint32_t copy, uint32_t cluster) const;
  uint32_t bad_mark() const { return fat32_ ? 0x0FFFFFF7u : fat16_ ? 0xFFF7u : 0xFF7u; }
  bool is_end(uint32_t value) const { return value > bad_mark(); }
  uint32_t entry_cluster(std::span<const uint8_t> entry) const;
  void check_fats(std::vector<std::string>& faults) const;
  void check_info(std::vector<std::string>& faults) const;
  bool in_range(uint32_t cluster) const { return cluster >= 2 && cluster < clusters_ + 2; }
  std::vector<uint32_t> chain(uint32_t first) const;
  std::vector<uint8_t> directory_bytes(uint32_t cluster) const;
  std::optional<Found> find(std::string_view path) const;
  void check_directory(uint32_t cluster, uint32_t parent, const std::string& path, std::vector<uint8_t>& owner,
                       std::vector<std::string>& faults) const;
  void check_chain(uint32_t first, uint64_t size, bool directory, const std::string& path,
                   std::vector<uint8_t>& owner, std::vector<std::string>& faults) const;

  std::vector<uint8_t> volume_;
  uint32_t bytes_per_sector_ = 0;
  uint32_t cluster_bytes_ = 0;
  uint32_t fat_count_ = 0;
  uint64_t fat_bytes_ = 0;
  uint64_t fat_offset_ = 0;
  uint64_t root_offset_ = 0;
  uint32_t root_entries_ = 0;
  uint64_t data_offset_ = 0;
  uint32_t clusters_ = 0;
  bool fat16_ = false;
  bool fat32_ = false;
  uint32_t root_cluster_ = 0;
  uint32_t info_sector_ = 0;
  bool mirrored_ = true;
  uint32_t active_fat_ = 0;
};

// Whether faults() found no more than a write cut short may leave and
// fsck.fat mends without asking: clusters that no entry reaches, and a second
// FAT that differs from the first while both start as they should.
bool only_lost_clusters(const std::vector<std::string>& faults);

}  // namespace rs::test
