#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos_types.h"
#include "platform/fat/fat_entry.h"
#include "platform/fat/fat_layout.h"
#include "platform/fat/fat_table.h"
#include "platform/storage/sector_store.h"

namespace rs {

// Directories are named by their first cluster; the root has none.
inline constexpr uint32_t ROOT_DIRECTORY = 0;
// What a subdirectory entry without a cluster leads to: nothing to read. (It
// is not the root: that would make the root its own subdirectory.)
inline constexpr uint32_t NO_DIRECTORY = 1;

// The entries of one directory as read from the image: whole entries up to
// the cluster that holds the end entry, or to the end of its chain.
struct FatDirectory {
  uint32_t key = ROOT_DIRECTORY;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> clusters;  // of a directory that is a chain, those read
  bool extendable = false;         // a chain read to its end mark
  // A part of it could not be read: it lies past the image's end or on
  // sectors the image marks unreadable. The entries there are lost (those of
  // a sector that cannot be read stand in `bytes` as deleted ones), and the
  // directory never takes a new entry.
  bool missing = false;

  size_t size() const { return bytes.size() / DIR_ENTRY_BYTES; }
  FatEntry entry(size_t index) const {
    return {std::span<const uint8_t, DIR_ENTRY_BYTES>(bytes.data() + index * DIR_ENTRY_BYTES, DIR_ENTRY_BYTES)};
  }
};

// The index of the file or directory entry with this name (volume labels
// are not found); nothing when the directory has none.
std::optional<size_t> find_entry(const FatDirectory& directory, const FcbName& name);

// A FAT12, FAT16 or FAT32 file system inside an image file: its table,
// clusters and directories. Every loop over a chain or a directory is
// bounded by the cluster count, so a damaged file system cannot make it run
// away.
class FatVolume {
 public:
  // The file system whose boot sector is at `offset` and which must fit in
  // `room` bytes; nothing and the reason when it cannot be read. The image
  // may end before the file system does (an image cut short): what lies
  // beyond its end cannot be read or written.
  //
  // A file system of a host file is mounted once while any drive holds it:
  // a store that reaches the same byte of the same file (StoreIdentity) gets
  // the volume already mounted, which from then on writes through that
  // store when it is the first of them that may be written. A file system
  // whose room (its partition entry, else its own size) overlaps that of
  // another one mounted from the same file is not written, nor is the other.
  static std::shared_ptr<FatVolume> mount(std::shared_ptr<SectorStore> image, uint64_t offset, uint64_t room,
                                          std::string& reason);

  // Where the dates and times of the entries it writes come from (DOS's
  // clock); without one, DOS's first date.
  void set_clock(std::function<FatStamp()> clock) { clock_ = std::move(clock); }
  FatStamp now() const { return clock_ ? clock_() : fat_stamp(DosDate{}, DosTime{}); }

  const FatLayout& layout() const { return layout_; }
  uint32_t cluster_bytes() const { return layout_.cluster_bytes(); }
  // A volume whose table could not be read whole is never written: a change
  // would write the entries it does not know. Nor is one whose room overlaps
  // that of another file system of the same file.
  bool writable() const { return !overlapped_ && image_->writable() && table_.whole(); }
  // What a change is refused with when the volume is not writable.
  DosError refusal() const {
    if (overlapped_) return DosError::write_protected;
    return image_->writable() ? DosError::damaged_file_system : image_->refusal();
  }
  // Its room overlaps that of another file system of the same file: neither
  // is written.
  bool overlaps_another() const { return overlapped_; }
  // The image file is still the one its name leads to (SectorStore::still_in_place).
  bool image_in_place() const { return image_->still_in_place(); }
  bool fat32() const { return layout_.fat32; }
  uint32_t entry_cluster(const FatEntry& entry) const { return entry.first_cluster(layout_.fat32); }

  // Directories.
  std::shared_ptr<const FatDirectory> directory(uint32_t key);
  uint64_t entry_offset(const FatDirectory& directory, size_t index) const;
  DosError write_entry(uint64_t offset, const EntryBytes& entry);
  // Puts an entry in the first free slot of a directory, growing a
  // subdirectory (or FAT32's root) by a cluster when it has none; the entry's
  // offset from the boot sector in `offset`.
  DosError add_entry(uint32_t key, const EntryBytes& entry, uint64_t& offset);

  // Tells the image which bytes the files listed next will be read from: the
  // first READ_AHEAD_HEAD_BYTES of each file of `directory` from entry `from`
  // on, for at most READ_AHEAD_FILES files, in runs of adjacent bytes. A run
  // that starts less than READ_AHEAD_NEAR_BYTES after the one before it
  // (`reach`, kept from one call to the next) is left out: the host's own
  // read-ahead follows a reader moving forward, and a hint there only takes
  // its place with smaller reads. Gives the index of the entry after the
  // last one told of.
  static constexpr uint32_t READ_AHEAD_HEAD_BYTES = 16384;
  static constexpr size_t READ_AHEAD_FILES = 64;
  static constexpr uint64_t READ_AHEAD_NEAR_BYTES = 262144;
  size_t read_ahead(const FatDirectory& directory, size_t from, uint64_t& reach) const;

  // File content. A file's chain, as far as its size needs.
  Chain file_chain(uint32_t first_cluster, uint32_t size) const;
  // Bytes from `position` of the content that a chain holds; false when the
  // chain is too short or the image cannot be read.
  bool read_content(const std::vector<uint32_t>& chain, uint64_t position, std::span<uint8_t> into) const;
  bool write_content(const std::vector<uint32_t>& chain, uint64_t position, std::span<const uint8_t> from);

  // Clusters. Free clusters can be reserved for content held back until later;
  // take_cluster only takes from the others. It marks the new cluster as the
  // end of its chain and links it after `previous` when one is given.
  uint32_t reserve(uint32_t wanted);
  void release(uint32_t count);
  std::optional<uint32_t> take_cluster(std::optional<uint32_t> previous);
  // Every cluster of a chain found before, back to free.
  void free_clusters(const std::vector<uint32_t>& clusters);
  // The clusters a file of this size holds, which a rewrite may free: false
  // when its chain ends before the size is covered, runs on past it (into
  // clusters that may be another file's), is entered by another chain, or
  // holds the first cluster of another directory entry (cross-linked files).
  bool own_clusters(uint32_t first_cluster, uint32_t size, std::vector<uint32_t>& clusters) const;
  DosError flush_table();
  // What was written has reached the medium.
  DosError flush_image();

 private:
  FatVolume(std::shared_ptr<SectorStore> image, const FatLayout& layout, FatTable table);
  // The file system whose boot sector is the store's first byte.
  static std::shared_ptr<FatVolume> read(std::shared_ptr<SectorStore> volume_store, uint64_t room,
                                         std::string& reason);
  // Another store over the same bytes: the volume writes through it from now
  // on when it may be written and the store so far may not.
  void reach_through(const std::shared_ptr<SectorStore>& image, uint64_t offset);

  uint64_t cluster_offset(uint32_t cluster) const;
  uint32_t read_entries(uint64_t at, std::span<uint8_t> into) const;
  std::shared_ptr<FatDirectory> read_directory(uint32_t key) const;
  void forget_directories() { directories_.clear(); }
  template <typename Visit>
  bool for_each_run(const std::vector<uint32_t>& chain, uint64_t position, size_t length, Visit visit) const;
  // How many directory entries of the whole file system start at each
  // cluster: counted from every directory the first time a rewrite asks,
  // then kept by write_entry.
  using EntryStarts = std::unordered_map<uint32_t, uint32_t>;
  const EntryStarts& entry_starts() const;
  void count_start(const FatEntry& entry, int change) const;
  bool holds_other_starts(const std::vector<uint32_t>& chain) const;

  // Its bytes from the boot sector on.
  std::shared_ptr<SectorStore> image_;
  FatLayout layout_;
  FatTable table_;
  uint32_t reserved_ = 0;
  std::map<uint32_t, std::shared_ptr<const FatDirectory>> directories_;
  mutable std::optional<EntryStarts> starts_;
  std::function<FatStamp()> clock_;
  bool overlapped_ = false;
};

}  // namespace rs
