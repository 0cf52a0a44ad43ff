#include "platform/fat/fat_file.h"

#include <algorithm>
#include <limits>

namespace rs {

namespace {

constexpr uint64_t MAX_FILE_BYTES = std::numeric_limits<uint32_t>::max();

uint64_t clusters_for(uint64_t bytes, uint32_t cluster_bytes) { return (bytes + cluster_bytes - 1) / cluster_bytes; }

// The entry of a file just written: its content, its date and time (now,
// unless it keeps its own), and the archive bit that marks it changed.
void stamp_written(EntryBytes& entry, const std::vector<uint32_t>& chain, uint32_t size, const FatVolume& volume,
                   FatStamp stamp) {
  entry_set_content(entry, chain.empty() ? 0 : chain.front(), size, volume.fat32());
  entry_set_stamp(entry, stamp.time, stamp.date);
  entry_set_attributes(entry, entry[11] | ATTR_ARCHIVE);
}

DosError first_error(DosError a, DosError b) { return a != DosError::none ? a : b; }

class FatReader : public DosFile {
 public:
  FatReader(std::shared_ptr<FatVolume> volume, FatEntry entry)
      : volume_(std::move(volume)),
        size_(entry.size()),
        chain_(volume_->file_chain(volume_->entry_cluster(entry), entry.size()).clusters) {}

  // A chain that ends before the size does gives what it holds, then a read
  // fault.
  DosError read(std::span<uint8_t> into, size_t& count) override {
    count = 0;
    const uint64_t wanted = std::min<uint64_t>(into.size(), size_ - std::min(size_, position_));
    const uint64_t held = std::max<uint64_t>(static_cast<uint64_t>(chain_.size()) * volume_->cluster_bytes(), position_);
    const auto available = static_cast<size_t>(std::min(wanted, held - position_));
    if (available > 0 && !volume_->read_content(chain_, position_, into.first(available))) return DosError::read_fault;
    position_ += available;
    count = available;
    return available < wanted ? DosError::read_fault : DosError::none;
  }

  DosError write(std::span<const uint8_t>, size_t& count) override {
    count = 0;
    return DosError::access_denied;
  }

  // Only the clusters under the bytes read are read from the image.
  DosError seek(SeekOrigin origin, int64_t offset, uint64_t& position) override {
    if (!seek_target(origin, offset, position_, size_, position)) return DosError::invalid_function;
    position_ = position;
    return DosError::none;
  }

  DosError close() override { return DosError::none; }
  void abandon() override {}

 private:
  std::shared_ptr<FatVolume> volume_;
  uint64_t size_;
  std::vector<uint32_t> chain_;
  uint64_t position_ = 0;
};

class FatWriter : public DosFile {
 public:
  FatWriter(std::shared_ptr<FatVolume> volume, uint64_t entry_offset, const EntryBytes& entry)
      : volume_(std::move(volume)), entry_offset_(entry_offset), entry_(entry) {}

  DosError read(std::span<uint8_t>, size_t& count) override {
    count = 0;
    return DosError::none;
  }

  // On a full disk the write stores what fits and counts only that.
  DosError write(std::span<const uint8_t> from, size_t& count) override {
    count = 0;
    if (from.empty()) return DosError::none;
    if (!volume_->image_in_place()) return DosError::changed_since_read;
    const uint64_t wanted = std::min<uint64_t>(from.size(), MAX_FILE_BYTES - size_);
    const uint64_t needed = clusters_for(size_ + wanted, volume_->cluster_bytes());
    while (chain_.size() < needed) {
      const auto cluster = volume_->take_cluster(chain_.empty() ? std::nullopt : std::optional(chain_.back()));
      if (!cluster) break;
      chain_.push_back(*cluster);
    }
    const uint64_t held = static_cast<uint64_t>(chain_.size()) * volume_->cluster_bytes();
    const auto fits = static_cast<size_t>(std::min(wanted, held - size_));
    DosError result = DosError::none;
    if (fits > 0 && !volume_->write_content(chain_, size_, from.first(fits))) {
      result = DosError::write_fault;
    } else {
      size_ += static_cast<uint32_t>(fits);
      count = fits;
    }
    stamp_written(entry_, chain_, size_, *volume_, volume_->now());
    result = first_error(result, volume_->flush_table());
    return first_error(result, volume_->write_entry(entry_offset_, entry_));
  }

  DosError close() override { return DosError::none; }
  void abandon() override {}

 private:
  std::shared_ptr<FatVolume> volume_;
  uint64_t entry_offset_;
  EntryBytes entry_;
  std::vector<uint32_t> chain_;
  uint32_t size_ = 0;
};

// Puts the content in newly taken clusters and switches the directory entry
// (found again by name, or made) over to them; then frees the clusters the
// old file's size covered. Whatever fails gives the new clusters back and
// leaves the old file as it was. Each step reaches the medium before the
// next begins (content, the FAT copies, the entry), so that a crash leaves
// the old file or the new one, and at worst clusters that no file holds.
// A file whose chain is damaged or shared is not rewritten: freeing its
// clusters could take another file's.
// With `keep_dates` a file that exists keeps its entry's date and time.
DosError commit_replacement(FatVolume& volume, uint32_t directory, const FcbName& name,
                            const std::vector<uint8_t>& content, bool keep_dates) {
  const auto parent = volume.directory(directory);
  const auto index = find_entry(*parent, name);
  EntryBytes entry;
  std::optional<uint64_t> entry_offset;
  std::vector<uint32_t> old_chain;
  FatStamp stamp = volume.now();
  if (!volume.image_in_place()) return DosError::changed_since_read;
  if (index) {
    const FatEntry existing = parent->entry(*index);
    if (existing.attributes() & ATTR_DIRECTORY) return DosError::access_denied;
    if (!volume.own_clusters(volume.entry_cluster(existing), existing.size(), old_chain)) {
      return DosError::damaged_file_system;
    }
    std::copy(existing.bytes.begin(), existing.bytes.end(), entry.begin());
    entry_offset = volume.entry_offset(*parent, *index);
    if (keep_dates) stamp = {existing.time(), existing.date()};
  } else {
    entry = new_entry(name, ATTR_ARCHIVE, 0, 0);
  }

  std::vector<uint32_t> chain;
  auto give_back = [&](DosError error) {
    volume.free_clusters(chain);
    return first_error(error, volume.flush_table());
  };
  const uint64_t needed = clusters_for(content.size(), volume.cluster_bytes());
  while (chain.size() < needed) {
    const auto cluster = volume.take_cluster(chain.empty() ? std::nullopt : std::optional(chain.back()));
    if (!cluster) return give_back(DosError::disk_full);
    chain.push_back(*cluster);
  }
  if (!volume.write_content(chain, 0, content)) return give_back(DosError::write_fault);
  if (const DosError e = volume.flush_image(); e != DosError::none) return give_back(e);
  if (const DosError e = volume.flush_table(); e != DosError::none) return give_back(e);

  stamp_written(entry, chain, static_cast<uint32_t>(content.size()), volume, stamp);
  uint64_t added_offset = 0;
  const DosError placed = entry_offset ? volume.write_entry(*entry_offset, entry)
                                       : volume.add_entry(directory, entry, added_offset);
  if (placed != DosError::none) return give_back(placed);
  if (const DosError e = volume.flush_image(); e != DosError::none) return e;
  volume.free_clusters(old_chain);
  return volume.flush_table();
}

class FatReplacement : public DosFile {
 public:
  FatReplacement(std::shared_ptr<FatVolume> volume, uint32_t directory, const FcbName& name)
      : volume_(std::move(volume)), directory_(directory), name_(name) {}
  ~FatReplacement() override { finish(); }

  DosError read(std::span<uint8_t>, size_t& count) override {
    count = 0;
    return DosError::none;
  }

  // Takes what the disk's free clusters, less those other replacements hold,
  // can take; the old file's clusters are not counted as free.
  DosError write(std::span<const uint8_t> from, size_t& count) override {
    const uint64_t wanted = std::min<uint64_t>(from.size(), MAX_FILE_BYTES - content_.size());
    const uint64_t needed = clusters_for(content_.size() + wanted, volume_->cluster_bytes());
    if (needed > reserved_) reserved_ += volume_->reserve(static_cast<uint32_t>(needed - reserved_));
    const uint64_t room = static_cast<uint64_t>(reserved_) * volume_->cluster_bytes() - content_.size();
    count = static_cast<size_t>(std::min(wanted, room));
    content_.insert(content_.end(), from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
    return DosError::none;
  }

  DosError close() override {
    finish();
    return commit_replacement(*volume_, directory_, name_, content_, keep_dates_);
  }

  void abandon() override { finish(); }
  void keep_old_dates() override { keep_dates_ = true; }

 private:
  void finish() {
    volume_->release(reserved_);
    reserved_ = 0;
  }

  std::shared_ptr<FatVolume> volume_;
  uint32_t directory_;
  FcbName name_;
  std::vector<uint8_t> content_;
  uint32_t reserved_ = 0;
  bool keep_dates_ = false;
};

}  // namespace

std::unique_ptr<DosFile> open_fat_reader(std::shared_ptr<FatVolume> volume, FatEntry entry) {
  return std::make_unique<FatReader>(std::move(volume), entry);
}

std::unique_ptr<DosFile> open_fat_writer(std::shared_ptr<FatVolume> volume, uint64_t entry_offset,
                                         const EntryBytes& entry) {
  return std::make_unique<FatWriter>(std::move(volume), entry_offset, entry);
}

std::unique_ptr<DosFile> open_fat_replacement(std::shared_ptr<FatVolume> volume, uint32_t directory,
                                              const FcbName& name) {
  return std::make_unique<FatReplacement>(std::move(volume), directory, name);
}

}  // namespace rs
