#include "platform/fat/fat_drive.h"

#include <algorithm>

#include "platform/fat/fat_file.h"
#include "platform/fat/fat_file_store.h"
#include "platform/fat/fat_long_name.h"

namespace rs {

namespace {

// The image a drive's file system lies in, for host_place: every path of the
// drive is inside it.
std::optional<HostPlace> image_place(const HostPlace& origin, bool read_only) {
  if (origin.image.empty()) return std::nullopt;
  HostPlace place = origin;
  place.read_only = read_only;
  return place;
}

class FatDrive : public DosDrive {
 public:
  FatDrive(std::shared_ptr<FatVolume> volume, HostPlace origin, DosError refusal)
      : volume_(std::move(volume)), origin_(std::move(origin)), refusal_(refusal) {}

  // A file's place names it by its long names, from the volume's root.
  std::optional<HostPlace> host_place(const DosPath& path) override {
    auto place = image_place(origin_, refusal() != DosError::none);
    if (place && !path.empty()) {
      std::string names;
      for (const auto& name : own_names(path)) names.append(names.empty() ? "" : "/").append(name);
      place->names.push_back(std::move(names));
    }
    return place;
  }

  std::vector<std::string> own_names(const DosPath& path) override {
    std::vector<std::string> names;
    uint32_t key = ROOT_DIRECTORY;
    for (size_t i = 0; i < path.size(); ++i) {
      const auto directory = volume_->directory(key);
      const auto index = find_entry(*directory, fcb_from_name(path[i]));
      if (!index) return DosDrive::own_names(path);
      names.push_back(fat_own_name(*directory, *index));
      const FatEntry entry = directory->entry(*index);
      if (i + 1 < path.size() && !(entry.attributes() & ATTR_DIRECTORY)) return DosDrive::own_names(path);
      const uint32_t cluster = volume_->entry_cluster(entry);
      key = cluster == 0 ? NO_DIRECTORY : cluster;
    }
    return names;
  }

  DosError allocation(DriveAllocation& answer) override {
    const FatLayout& layout = volume_->layout();
    // DOS's answer has 16 bits for the clusters: a FAT32 volume gives as
    // many as fit.
    answer = {layout.sectors_per_cluster, layout.bytes_per_sector,
              static_cast<uint16_t>(std::min<uint32_t>(layout.clusters, 0xFFFF)), layout.media};
    return DosError::none;
  }

  DosError list(const DosPath& directory, std::vector<DirEntry>& entries) override {
    uint32_t key = ROOT_DIRECTORY;
    if (const DosError e = directory_at(directory, directory.size(), key); e != DosError::none) return e;
    const auto found = volume_->directory(key);
    entries.clear();
    for (size_t i = 0; i < found->size(); ++i) {
      const FatEntry entry = found->entry(i);
      if (entry.is_end()) break;
      if (entry.is_hidden_from_dos()) continue;
      std::string name = entry.name();
      std::string own = fat_own_name(*found, i);
      if (own == name) own.clear();
      entries.push_back({std::move(name), entry.attributes(), entry.size(), entry.time(), entry.date(), std::move(own)});
    }
    ahead_ = Ahead{key, 0, 0, 0};
    ahead_->next = volume_->read_ahead(*found, 0, ahead_->reach);
    return found->missing ? DosError::clusters_missing : DosError::none;
  }

  DosError get_attributes(const DosPath& path, uint8_t& attributes) override {
    Found found;
    if (const DosError e = find(path, found); e != DosError::none) return e;
    attributes = found.entry().attributes();
    return DosError::none;
  }

  // A directory keeps its directory bit.
  DosError set_attributes(const DosPath& path, uint8_t attributes) override {
    if (const DosError e = refusal(); e != DosError::none) return e;
    Found found;
    if (const DosError e = find(path, found); e != DosError::none) return e;
    EntryBytes entry = found.bytes();
    entry_set_attributes(entry, static_cast<uint8_t>(attributes | (entry[11] & ATTR_DIRECTORY)));
    return volume_->write_entry(volume_->entry_offset(*found.directory, found.index), entry);
  }

  // The content as any read gives it, and the entry's date and time.
  DosError read_original(const DosPath& path, FileOriginal& original) override {
    Found found;
    if (const DosError e = find(path, found); e != DosError::none) return e;
    const FatEntry entry = found.entry();
    original.times = DosFileStamp{entry.time(), entry.date()};
    return DosDrive::read_original(path, original);
  }

  DosError open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) override {
    if (path.empty()) return DosError::access_denied;
    uint32_t parent = ROOT_DIRECTORY;
    if (const DosError e = directory_at(path, path.size() - 1, parent); e != DosError::none) return e;
    const auto directory = volume_->directory(parent);
    const FcbName name = fcb_from_name(path.back());
    const auto index = find_entry(*directory, name);
    const uint8_t attributes = index ? directory->entry(*index).attributes() : 0;
    if (attributes & ATTR_DIRECTORY) return DosError::access_denied;
    if (mode == OpenMode::read) {
      if (!index) return DosError::file_not_found;
      read_ahead_past(parent, *directory, *index);
      file = open_fat_reader(volume_, directory->entry(*index));
      return DosError::none;
    }
    if (const DosError e = refusal(); e != DosError::none) return e;
    if (attributes & ATTR_READ_ONLY) return DosError::access_denied;
    if (mode == OpenMode::replace) {
      file = open_fat_replacement(volume_, parent, name);
      return DosError::none;
    }
    return open_emptied(*directory, index, name, file);
  }

  std::shared_ptr<SectorStore> file_store(const DosPath& path, bool writable) override {
    Found found;
    if (find(path, found) != DosError::none) return nullptr;
    const FatEntry entry = found.entry();
    if (entry.attributes() & (ATTR_DIRECTORY | ATTR_VOLUME_LABEL)) return nullptr;
    return make_fat_file_store(volume_, entry.first_cluster(volume_->fat32()), entry.size(),
                               writable && refusal() == DosError::none && !(entry.attributes() & ATTR_READ_ONLY));
  }

 private:
  // Why a change is refused: this drive's own refusal, else the volume's.
  DosError refusal() const {
    if (refusal_ != DosError::none) return refusal_;
    return volume_->writable() ? DosError::none : volume_->refusal();
  }

  struct Found {
    std::shared_ptr<const FatDirectory> directory;
    size_t index = 0;

    FatEntry entry() const { return directory->entry(index); }
    EntryBytes bytes() const {
      EntryBytes copy;
      const FatEntry e = entry();
      std::copy(e.bytes.begin(), e.bytes.end(), copy.begin());
      return copy;
    }
  };

  // The directory that the first `depth` names of the path lead to.
  DosError directory_at(const DosPath& path, size_t depth, uint32_t& key) {
    key = ROOT_DIRECTORY;
    for (size_t i = 0; i < depth; ++i) {
      const auto directory = volume_->directory(key);
      const auto index = find_entry(*directory, fcb_from_name(path[i]));
      if (!index) return DosError::path_not_found;
      const FatEntry entry = directory->entry(*index);
      if (!(entry.attributes() & ATTR_DIRECTORY)) return DosError::path_not_found;
      const uint32_t cluster = volume_->entry_cluster(entry);
      key = cluster == 0 ? NO_DIRECTORY : cluster;
    }
    return DosError::none;
  }

  DosError find(const DosPath& path, Found& found) {
    if (path.empty()) return DosError::file_not_found;
    uint32_t key = ROOT_DIRECTORY;
    if (const DosError e = directory_at(path, path.size() - 1, key); e != DosError::none) return e;
    found.directory = volume_->directory(key);
    const auto index = find_entry(*found.directory, fcb_from_name(path.back()));
    if (!index) return DosError::file_not_found;
    found.index = *index;
    return DosError::none;
  }

  // "w": an existing file loses its content at once, a new one gets an entry.
  // As in a rewrite, a file whose chain is damaged or shared keeps it.
  DosError open_emptied(const FatDirectory& directory, std::optional<size_t> index, const FcbName& name,
                        std::unique_ptr<DosFile>& file) {
    uint64_t offset = 0;
    EntryBytes entry;
    if (index) {
      const FatEntry existing = directory.entry(*index);
      std::vector<uint32_t> old_chain;
      if (!volume_->own_clusters(volume_->entry_cluster(existing), existing.size(), old_chain)) {
        return DosError::damaged_file_system;
      }
      std::copy(existing.bytes.begin(), existing.bytes.end(), entry.begin());
      offset = volume_->entry_offset(directory, *index);
      volume_->free_clusters(old_chain);
      entry_set_content(entry, 0, 0, volume_->fat32());
      const FatStamp now = volume_->now();
      entry_set_stamp(entry, now.time, now.date);
      entry_set_attributes(entry, entry[11] | ATTR_ARCHIVE);
      if (const DosError e = volume_->write_entry(offset, entry); e != DosError::none) return e;
      if (const DosError e = volume_->flush_image(); e != DosError::none) return e;
      if (const DosError e = volume_->flush_table(); e != DosError::none) return e;
    } else {
      const FatStamp now = volume_->now();
      entry = new_entry(name, ATTR_ARCHIVE, now.time, now.date);
      if (const DosError e = volume_->add_entry(directory.key, entry, offset); e != DosError::none) return e;
    }
    file = open_fat_writer(volume_, offset, entry);
    return DosError::none;
  }

  // A folder's files are loaded in the order it was listed in: once a load
  // passes the middle of the files the image was told of, it is told of the
  // next ones, so that their reads stay ahead of the walk.
  void read_ahead_past(uint32_t key, const FatDirectory& directory, size_t index) {
    if (!ahead_ || ahead_->key != key || index < ahead_->from + (ahead_->next - ahead_->from) / 2) return;
    const size_t from = std::max(ahead_->next, index + 1);
    ahead_->from = from;
    ahead_->next = volume_->read_ahead(directory, from, ahead_->reach);
  }

  // The entries of the directory listed last that the image was told of, and
  // where the head of the last of them ends in the image.
  struct Ahead {
    uint32_t key;
    size_t from;
    size_t next;
    uint64_t reach;
  };

  std::shared_ptr<FatVolume> volume_;
  HostPlace origin_;
  DosError refusal_;
  std::optional<Ahead> ahead_;
};

class UnreadableDrive : public DosDrive {
 public:
  UnreadableDrive(uint8_t media, HostPlace origin) : media_(media), origin_(std::move(origin)) {}

  std::optional<HostPlace> host_place(const DosPath&) override {
    return image_place(origin_, origin_.read_only);
  }

  DosError allocation(DriveAllocation& answer) override {
    answer = {1, static_cast<uint16_t>(SECTOR_BYTES), 0, media_};
    return DosError::none;
  }
  DosError list(const DosPath&, std::vector<DirEntry>&) override { return DosError::general_failure; }
  DosError get_attributes(const DosPath&, uint8_t&) override { return DosError::general_failure; }
  DosError set_attributes(const DosPath&, uint8_t) override { return DosError::general_failure; }
  DosError open(const DosPath&, OpenMode, std::unique_ptr<DosFile>&) override { return DosError::general_failure; }

 private:
  uint8_t media_;
  HostPlace origin_;
};

}  // namespace

std::unique_ptr<DosDrive> make_fat_drive(std::shared_ptr<FatVolume> volume, HostPlace origin, DosError refusal) {
  return std::make_unique<FatDrive>(std::move(volume), std::move(origin), refusal);
}

std::unique_ptr<DosDrive> make_unreadable_drive(uint8_t media_descriptor, HostPlace origin) {
  return std::make_unique<UnreadableDrive>(media_descriptor, std::move(origin));
}

}  // namespace rs
