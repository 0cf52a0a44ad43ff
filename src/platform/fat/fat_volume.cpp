#include "platform/fat/fat_volume.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

namespace rs {

namespace {

// DOS directories hold at most 65536 entries; reading stops there.
constexpr uint64_t MAX_DIRECTORY_BYTES = 65536 * DIR_ENTRY_BYTES;
constexpr size_t DIRECTORIES_KEPT = 64;

bool holds_end_entry(std::span<const uint8_t> bytes) {
  for (size_t at = 0; at + DIR_ENTRY_BYTES <= bytes.size(); at += DIR_ENTRY_BYTES) {
    if (bytes[at] == ENTRY_END) return true;
  }
  return false;
}

// A file's or subdirectory's entry whose first cluster is content of its
// own; "." and ".." name their directories again.
bool names_content(const FatEntry& entry) {
  return !entry.is_end() && !entry.is_hidden_from_dos() && !(entry.attributes() & ATTR_VOLUME_LABEL) &&
         entry.first_byte() != '.';
}

// A file system of a host file mounted in this process: where its boot
// sector lies in the file, and where its partition entry (or, without one,
// the file system itself) ends.
struct MountedVolume {
  uint64_t start = 0;
  uint64_t end = 0;
  std::weak_ptr<FatVolume> volume;
};

// The file systems mounted from each host file (by device and inode), so that
// every way of reaching one (two drive letters, a link, two partition entries,
// the image as a file the walk enters) shares one volume: one FAT, one view
// of its directories. Volumes no drive holds any more drop out.
std::map<std::pair<uint64_t, uint64_t>, std::vector<MountedVolume>>& mounted_volumes() {
  static std::map<std::pair<uint64_t, uint64_t>, std::vector<MountedVolume>> volumes;
  for (auto file = volumes.begin(); file != volumes.end();) {
    std::erase_if(file->second, [](const MountedVolume& mounted) { return mounted.volume.expired(); });
    file = file->second.empty() ? volumes.erase(file) : std::next(file);
  }
  return volumes;
}

uint64_t saturated_sum(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The store's bytes from the volume's boot sector on.
std::shared_ptr<SectorStore> from_boot_sector(std::shared_ptr<SectorStore> image, uint64_t offset) {
  if (offset == 0) return image;
  return std::make_shared<StoreWindow>(std::move(image), offset, std::numeric_limits<uint64_t>::max());
}

}  // namespace

std::optional<size_t> find_entry(const FatDirectory& directory, const FcbName& name) {
  for (size_t i = 0; i < directory.size(); ++i) {
    const FatEntry entry = directory.entry(i);
    if (entry.is_end()) break;
    if (entry.is_hidden_from_dos() || (entry.attributes() & ATTR_VOLUME_LABEL)) continue;
    if (entry.has_name(name)) return i;
  }
  return std::nullopt;
}

std::shared_ptr<FatVolume> FatVolume::mount(std::shared_ptr<SectorStore> image, uint64_t offset, uint64_t room,
                                            std::string& reason) {
  const auto identity = image->identity();
  std::vector<MountedVolume>* same_file =
      identity ? &mounted_volumes()[{identity->device, identity->inode}] : nullptr;
  const uint64_t start = identity ? saturated_sum(identity->offset, offset) : 0;
  if (same_file) {
    for (const MountedVolume& mounted : *same_file) {
      if (mounted.start != start) continue;
      auto volume = mounted.volume.lock();
      volume->reach_through(image, offset);
      return volume;
    }
  }
  auto volume = read(from_boot_sector(std::move(image), offset), room, reason);
  if (!volume || !same_file) return volume;
  const uint64_t end =
      saturated_sum(start, room == std::numeric_limits<uint64_t>::max() ? volume->layout_.volume_bytes() : room);
  for (const MountedVolume& mounted : *same_file) {
    if (start >= mounted.end || mounted.start >= end) continue;
    volume->overlapped_ = true;
    mounted.volume.lock()->overlapped_ = true;
  }
  same_file->push_back({start, end, volume});
  return volume;
}

std::shared_ptr<FatVolume> FatVolume::read(std::shared_ptr<SectorStore> volume_store, uint64_t room,
                                           std::string& reason) {
  if (volume_store->size() == 0) {
    reason = "the file system would start beyond the end of the image";
    return nullptr;
  }
  std::array<uint8_t, SECTOR_BYTES> boot{};
  if (room < boot.size() || !volume_store->read(0, boot)) {
    reason = "no boot sector";
    return nullptr;
  }
  const auto layout = read_fat_layout(boot, room, reason);
  if (!layout) return nullptr;
  auto table = FatTable::load(*volume_store, 0, *layout);
  if (!table) {
    reason = "the FAT cannot be read";
    return nullptr;
  }
  return std::shared_ptr<FatVolume>(new FatVolume(std::move(volume_store), *layout, std::move(*table)));
}

FatVolume::FatVolume(std::shared_ptr<SectorStore> image, const FatLayout& layout, FatTable table)
    : image_(std::move(image)), layout_(layout), table_(std::move(table)) {}

void FatVolume::reach_through(const std::shared_ptr<SectorStore>& image, uint64_t offset) {
  if (!image->writable() || image_->writable()) return;
  image_ = from_boot_sector(image, offset);
  table_.read_from(*image_);
}

uint64_t FatVolume::cluster_offset(uint32_t cluster) const {
  return layout_.data_offset + static_cast<uint64_t>(cluster - 2) * cluster_bytes();
}

std::shared_ptr<const FatDirectory> FatVolume::directory(uint32_t key) {
  if (auto kept = directories_.find(key); kept != directories_.end()) return kept->second;
  if (directories_.size() >= DIRECTORIES_KEPT) forget_directories();
  auto read = read_directory(key);
  directories_[key] = read;
  return read;
}

// Entries read in one piece, or, when that fails, a sector at a time: the
// entries of a sector that cannot be read are marked deleted, and the
// sectors lost counted.
uint32_t FatVolume::read_entries(uint64_t at, std::span<uint8_t> into) const {
  if (image_->read(at, into)) return 0;
  uint32_t lost = 0;
  for (size_t done = 0; done < into.size(); done += layout_.bytes_per_sector) {
    const std::span<uint8_t> sector = into.subspan(done, std::min<size_t>(layout_.bytes_per_sector, into.size() - done));
    if (image_->read(at + done, sector)) continue;
    ++lost;
    std::fill(sector.begin(), sector.end(), 0);
    for (size_t entry = 0; entry < sector.size(); entry += DIR_ENTRY_BYTES) sector[entry] = ENTRY_DELETED;
  }
  return lost;
}

std::shared_ptr<FatDirectory> FatVolume::read_directory(uint32_t key) const {
  auto directory = std::make_shared<FatDirectory>();
  directory->key = key;
  if (key == ROOT_DIRECTORY && !layout_.fat32) {
    directory->bytes.resize(static_cast<size_t>(layout_.root_entries) * DIR_ENTRY_BYTES);
    directory->missing = read_entries(layout_.root_offset, directory->bytes) > 0;
    return directory;
  }
  const auto limit = static_cast<uint32_t>(std::max<uint64_t>(1, MAX_DIRECTORY_BYTES / cluster_bytes()));
  const Chain chain = table_.follow(key == ROOT_DIRECTORY ? layout_.root_cluster : key, limit);
  std::vector<uint8_t> cluster(cluster_bytes());
  for (const uint32_t c : chain.clusters) {
    if (read_entries(cluster_offset(c), cluster) > 0) directory->missing = true;
    directory->bytes.insert(directory->bytes.end(), cluster.begin(), cluster.end());
    directory->clusters.push_back(c);
    if (holds_end_entry(cluster)) return directory;
  }
  directory->extendable = chain.end == ChainEnd::end_mark;
  return directory;
}

uint64_t FatVolume::entry_offset(const FatDirectory& directory, size_t index) const {
  const uint64_t at = static_cast<uint64_t>(index) * DIR_ENTRY_BYTES;
  if (directory.key == ROOT_DIRECTORY && !layout_.fat32) return layout_.root_offset + at;
  return cluster_offset(directory.clusters[at / cluster_bytes()]) + at % cluster_bytes();
}

DosError FatVolume::write_entry(uint64_t offset, const EntryBytes& entry) {
  if (!writable()) return refusal();
  if (!image_in_place()) return DosError::changed_since_read;
  forget_directories();
  EntryBytes old{};
  if (starts_ && !image_->read(offset, old)) starts_.reset();
  if (!image_->write(offset, entry)) {
    starts_.reset();
    return DosError::write_fault;
  }
  if (starts_) {
    count_start(FatEntry{old}, -1);
    count_start(FatEntry{entry}, +1);
  }
  return DosError::none;
}

void FatVolume::count_start(const FatEntry& entry, int change) const {
  const uint32_t cluster = entry_cluster(entry);
  if (!names_content(entry) || cluster == 0) return;
  uint32_t& count = (*starts_)[cluster];
  count = change > 0 ? count + 1 : count - std::min<uint32_t>(count, 1);
}

const FatVolume::EntryStarts& FatVolume::entry_starts() const {
  if (starts_) return *starts_;
  starts_.emplace();
  // FAT32's root directory is a chain that no entry names.
  if (layout_.fat32) ++(*starts_)[layout_.root_cluster];
  std::vector<uint32_t> pending = {ROOT_DIRECTORY};
  std::unordered_set<uint32_t> seen;
  while (!pending.empty()) {
    const auto directory = read_directory(pending.back());
    pending.pop_back();
    for (size_t i = 0; i < directory->size(); ++i) {
      const FatEntry entry = directory->entry(i);
      if (entry.is_end()) break;
      count_start(entry, +1);
      const uint32_t cluster = entry_cluster(entry);
      if (names_content(entry) && (entry.attributes() & ATTR_DIRECTORY) && table_.in_range(cluster) &&
          seen.insert(cluster).second) {
        pending.push_back(cluster);
      }
    }
  }
  return *starts_;
}

// The chain's first cluster is where its own entry starts; no other entry
// may start anywhere in it.
bool FatVolume::holds_other_starts(const std::vector<uint32_t>& chain) const {
  const EntryStarts& starts = entry_starts();
  for (size_t i = 0; i < chain.size(); ++i) {
    const auto found = starts.find(chain[i]);
    if (found != starts.end() && found->second > (i == 0 ? 1u : 0u)) return true;
  }
  return false;
}

DosError FatVolume::add_entry(uint32_t key, const EntryBytes& entry, uint64_t& offset) {
  const auto found = directory(key);
  if (found->missing) return DosError::damaged_file_system;
  for (size_t i = 0; i < found->size(); ++i) {
    if (found->entry(i).is_free_slot()) {
      offset = entry_offset(*found, i);
      return write_entry(offset, entry);
    }
  }
  // A full FAT12 or FAT16 root directory cannot grow, and neither can a
  // damaged chain.
  if ((key == ROOT_DIRECTORY && !layout_.fat32) || !found->extendable || found->clusters.empty() ||
      found->bytes.size() >= MAX_DIRECTORY_BYTES) {
    return DosError::access_denied;
  }
  const auto added = take_cluster(found->clusters.back());
  if (!added) return DosError::access_denied;
  const std::vector<uint8_t> zeros(cluster_bytes(), 0);
  if (!image_->write(cluster_offset(*added), zeros)) return DosError::write_fault;
  if (const DosError e = flush_image(); e != DosError::none) return e;
  if (const DosError e = flush_table(); e != DosError::none) return e;
  offset = cluster_offset(*added);
  return write_entry(offset, entry);
}

Chain FatVolume::file_chain(uint32_t first_cluster, uint32_t size) const {
  const uint64_t needed = (static_cast<uint64_t>(size) + cluster_bytes() - 1) / cluster_bytes();
  return table_.follow(first_cluster, static_cast<uint32_t>(std::min<uint64_t>(needed, table_.clusters())));
}

template <typename Visit>
bool FatVolume::for_each_run(const std::vector<uint32_t>& chain, uint64_t position, size_t length,
                             Visit visit) const {
  const uint64_t bytes = cluster_bytes();
  size_t done = 0;
  while (done < length) {
    const uint64_t index = position / bytes;
    const uint64_t within = position % bytes;
    if (index >= chain.size()) return false;
    uint64_t end = index + 1;
    while (end < chain.size() && chain[end] == chain[end - 1] + 1 && (end - index) * bytes - within < length - done) {
      ++end;
    }
    const auto n = static_cast<size_t>(std::min<uint64_t>(length - done, (end - index) * bytes - within));
    if (!visit(cluster_offset(chain[index]) + within, done, n)) return false;
    done += n;
    position += n;
  }
  return true;
}

size_t FatVolume::read_ahead(const FatDirectory& directory, size_t from, uint64_t& reach) const {
  struct Run {
    uint64_t at;
    uint64_t length;
  };
  std::vector<Run> runs;
  size_t files = 0;
  size_t index = from;
  for (; index < directory.size() && files < READ_AHEAD_FILES; ++index) {
    const FatEntry entry = directory.entry(index);
    if (entry.is_end()) break;
    if (!names_content(entry) || (entry.attributes() & ATTR_DIRECTORY) || entry.size() == 0) continue;
    ++files;
    const uint32_t head = std::min(entry.size(), READ_AHEAD_HEAD_BYTES);
    const Chain chain = file_chain(entry_cluster(entry), head);
    static_cast<void>(for_each_run(chain.clusters, 0, head, [&](uint64_t at, size_t, size_t n) {
      const bool followed = at >= reach && at - reach < READ_AHEAD_NEAR_BYTES;
      reach = at + n;
      if (followed) return true;
      if (!runs.empty() && runs.back().at + runs.back().length == at) {
        runs.back().length += n;
      } else {
        runs.push_back({at, n});
      }
      return true;
    }));
  }
  for (const Run& run : runs) image_->will_read(run.at, run.length);
  return index;
}

bool FatVolume::read_content(const std::vector<uint32_t>& chain, uint64_t position, std::span<uint8_t> into) const {
  return for_each_run(chain, position, into.size(), [&](uint64_t at, size_t done, size_t n) {
    return image_->read(at, into.subspan(done, n));
  });
}

bool FatVolume::write_content(const std::vector<uint32_t>& chain, uint64_t position,
                              std::span<const uint8_t> from) {
  return for_each_run(chain, position, from.size(), [&](uint64_t at, size_t done, size_t n) {
    return image_->write(at, from.subspan(done, n));
  });
}

uint32_t FatVolume::reserve(uint32_t wanted) {
  const uint32_t granted = std::min(wanted, table_.free_count() - reserved_);
  reserved_ += granted;
  return granted;
}

void FatVolume::release(uint32_t count) { reserved_ -= std::min(count, reserved_); }

std::optional<uint32_t> FatVolume::take_cluster(std::optional<uint32_t> previous) {
  if (table_.free_count() <= reserved_) return std::nullopt;
  const auto cluster = table_.lowest_free();
  if (!cluster) return std::nullopt;
  table_.set(*cluster, table_.end_mark());
  if (previous) table_.set(*previous, *cluster);
  return cluster;
}

void FatVolume::free_clusters(const std::vector<uint32_t>& clusters) {
  for (const uint32_t c : clusters) table_.set(c, 0);
}

bool FatVolume::own_clusters(uint32_t first_cluster, uint32_t size, std::vector<uint32_t>& clusters) const {
  const uint64_t needed = (static_cast<uint64_t>(size) + cluster_bytes() - 1) / cluster_bytes();
  clusters = file_chain(first_cluster, size).clusters;
  if (clusters.size() < needed) return false;
  if (clusters.empty()) return first_cluster == 0;
  // A last link back into the file's own clusters is a loop, not more clusters.
  const uint32_t after = table_.get(clusters.back());
  const bool ends = table_.is_end(after) ||
                    std::find(clusters.begin(), clusters.end(), after) != clusters.end();
  return ends && !table_.entered_from_outside(clusters) && !holds_other_starts(clusters);
}

DosError FatVolume::flush_image() { return image_->flush() ? DosError::none : DosError::write_fault; }

DosError FatVolume::flush_table() {
  if (!writable()) return refusal();
  return table_.flush(*image_) ? DosError::none : DosError::write_fault;
}

}  // namespace rs
