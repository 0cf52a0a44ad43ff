#include "support/fat_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fat_builder.h"

namespace rs::test {

namespace {

constexpr uint32_t ENTRY = 32;
constexpr uint8_t DELETED = 0xE5;
constexpr uint8_t LONG_NAME = 0x0F;
constexpr uint8_t LAST_LONG_NAME_PIECE = 0x40;

uint32_t word_at(std::span<const uint8_t> bytes, uint64_t at) { return bytes[at] | (bytes[at + 1] << 8); }
uint32_t dword_at(std::span<const uint8_t> bytes, uint64_t at) {
  return word_at(bytes, at) | (word_at(bytes, at + 2) << 16);
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The name DOS shows for a stored one: "FOO.EXE", "README", ".".
std::string shown_name(std::span<const uint8_t> entry) {
  std::string stored(entry.begin(), entry.begin() + 11);
  if (entry[0] == 0x05) stored[0] = static_cast<char>(DELETED);
  const std::string base = trimmed(stored.substr(0, 8));
  const std::string extension = trimmed(stored.substr(8));
  return extension.empty() ? base : base + "." + extension;
}

uint8_t long_name_checksum(std::span<const uint8_t> entry) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
  return sum;
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> names;
  size_t from = 0;
  while (from < path.size()) {
    const size_t slash = std::min(path.find('/', from), path.size());
    names.emplace_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  return names;
}

}  // namespace

bool only_lost_clusters(const std::vector<std::string>& faults) {
  return std::all_of(faults.begin(), faults.end(), [](const std::string& fault) {
    return fault.ends_with(" clusters in use that no entry reaches") || fault == "FAT 2 differs from the first";
  });
}

FatReader::FatReader(std::span<const uint8_t> disk, uint64_t offset) {
  if (offset + 512 > disk.size()) {
    ADD_FAILURE() << "no boot sector at " << offset;
    return;
  }
  volume_.assign(disk.begin() + static_cast<std::ptrdiff_t>(offset), disk.end());
  bytes_per_sector_ = word_at(volume_, 0x0B);
  const uint32_t sectors_per_cluster = volume_[0x0D];
  fat_count_ = volume_[0x10];
  root_entries_ = word_at(volume_, 0x11);
  const uint32_t total = word_at(volume_, 0x13) != 0 ? word_at(volume_, 0x13) : dword_at(volume_, 0x20);
  if (bytes_per_sector_ == 0 || sectors_per_cluster == 0) {
    ADD_FAILURE() << "no FAT file system at " << offset;
    return;
  }
  fat32_ = word_at(volume_, 0x16) == 0;
  cluster_bytes_ = bytes_per_sector_ * sectors_per_cluster;
  fat_offset_ = static_cast<uint64_t>(word_at(volume_, 0x0E)) * bytes_per_sector_;
  fat_bytes_ = static_cast<uint64_t>(fat32_ ? dword_at(volume_, 0x24) : word_at(volume_, 0x16)) * bytes_per_sector_;
  if (fat32_) {
    mirrored_ = (word_at(volume_, 0x28) & 0x80) == 0;
    active_fat_ = mirrored_ ? 0 : word_at(volume_, 0x28) & 0x0F;
    root_cluster_ = dword_at(volume_, 0x2C);
    info_sector_ = word_at(volume_, 0x30);
  }
  root_offset_ = fat_offset_ + fat_bytes_ * fat_count_;
  const uint64_t root_bytes = (root_entries_ * ENTRY + bytes_per_sector_ - 1) / bytes_per_sector_ * bytes_per_sector_;
  data_offset_ = root_offset_ + root_bytes;
  const uint64_t volume_bytes = static_cast<uint64_t>(total) * bytes_per_sector_;
  if (volume_bytes > volume_.size() || data_offset_ >= volume_bytes) {
    ADD_FAILURE() << "the file system does not fit its disk";
    return;
  }
  clusters_ = static_cast<uint32_t>((volume_bytes - data_offset_) / cluster_bytes_);
  fat16_ = !fat32_ && clusters_ >= 4085;
}

uint32_t FatReader::fat_get(uint32_t cluster) const { return fat_get(active_fat_, cluster); }

uint32_t FatReader::fat_get(uint32_t copy, uint32_t cluster) const {
  const uint64_t fat = fat_offset_ + copy * fat_bytes_;
  if (fat32_) return dword_at(volume_, fat + cluster * 4ull) & 0x0FFFFFFF;
  if (fat16_) return word_at(volume_, fat + cluster * 2);
  const uint32_t pair = word_at(volume_, fat + cluster + cluster / 2);
  return cluster % 2 ? pair >> 4 : pair & 0xFFF;
}

uint32_t FatReader::entry_cluster(std::span<const uint8_t> entry) const {
  return word_at(entry, 26) | (fat32_ ? word_at(entry, 20) << 16 : 0);
}

uint32_t FatReader::info_free_count() const { return dword_at(volume_, info_sector_ * bytes_per_sector_ + 488ull); }
uint32_t FatReader::info_next_free() const { return dword_at(volume_, info_sector_ * bytes_per_sector_ + 492ull); }

uint32_t FatReader::free_clusters() const {
  uint32_t count = 0;
  for (uint32_t c = 2; c < clusters_ + 2; ++c) count += fat_get(c) == 0;
  return count;
}

std::vector<uint32_t> FatReader::chain(uint32_t first) const {
  std::vector<uint32_t> clusters;
  std::vector<bool> seen(clusters_ + 2);
  for (uint32_t c = first; in_range(c) && !seen[c]; c = fat_get(c)) {
    seen[c] = true;
    clusters.push_back(c);
  }
  return clusters;
}

std::vector<uint8_t> FatReader::directory_bytes(uint32_t cluster) const {
  if (cluster == 0 && !fat32_) {
    const auto root = volume_.begin() + static_cast<std::ptrdiff_t>(root_offset_);
    return {root, root + static_cast<std::ptrdiff_t>(root_entries_ * ENTRY)};
  }
  std::vector<uint8_t> bytes;
  for (const uint32_t c : chain(cluster == 0 ? root_cluster_ : cluster)) {
    const auto at = volume_.begin() + static_cast<std::ptrdiff_t>(data_offset_ + (c - 2ull) * cluster_bytes_);
    bytes.insert(bytes.end(), at, at + cluster_bytes_);
  }
  return bytes;
}

std::vector<DirEntry> FatReader::listing(std::string_view directory) const {
  uint32_t cluster = 0;
  if (!directory.empty()) {
    const auto found = find(directory);
    if (!found || !(found->attributes & ATTR_DIRECTORY)) return {};
    cluster = found->cluster;
  }
  const std::vector<uint8_t> bytes = directory_bytes(cluster);
  std::vector<DirEntry> entries;
  for (size_t at = 0; at + ENTRY <= bytes.size() && bytes[at] != 0x00; at += ENTRY) {
    const std::span<const uint8_t> entry(bytes.data() + at, ENTRY);
    if (entry[0] == DELETED || entry[11] == LONG_NAME) continue;
    entries.push_back({shown_name(entry), entry[11], dword_at(entry, 28), static_cast<uint16_t>(word_at(entry, 22)),
                       static_cast<uint16_t>(word_at(entry, 24)), {}});
  }
  return entries;
}

std::string FatReader::label() const {
  for (const DirEntry& entry : listing("")) {
    if (entry.attributes & ATTR_VOLUME_LABEL) {
      std::string name = entry.name;
      std::erase(name, '.');
      return name;
    }
  }
  return "";
}

std::optional<FatReader::Found> FatReader::find(std::string_view path) const {
  std::optional<Found> found;
  uint32_t cluster = 0;
  for (const std::string& name : components(path)) {
    if (found && !(found->attributes & ATTR_DIRECTORY)) return std::nullopt;
    const std::string wanted = stored_name(name);
    const std::vector<uint8_t> bytes = directory_bytes(cluster);
    found.reset();
    for (size_t at = 0; at + ENTRY <= bytes.size() && bytes[at] != 0x00; at += ENTRY) {
      const std::span<const uint8_t> entry(bytes.data() + at, ENTRY);
      if (entry[0] == DELETED || (entry[11] & ATTR_VOLUME_LABEL)) continue;
      if (std::equal(wanted.begin(), wanted.end(), entry.begin())) {
        found = Found{entry_cluster(entry), dword_at(entry, 28), entry[11]};
        break;
      }
    }
    if (!found) return std::nullopt;
    cluster = found->cluster;
  }
  return found;
}

std::optional<std::vector<uint8_t>> FatReader::content(std::string_view path) const {
  const auto found = find(path);
  if (!found || (found->attributes & ATTR_DIRECTORY)) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (const uint32_t c : chain(found->cluster)) {
    if (bytes.size() >= found->size) break;
    const auto at = volume_.begin() + static_cast<std::ptrdiff_t>(data_offset_ + (c - 2ull) * cluster_bytes_);
    const uint32_t piece = std::min<uint32_t>(cluster_bytes_, found->size - static_cast<uint32_t>(bytes.size()));
    bytes.insert(bytes.end(), at, at + piece);
  }
  return bytes;
}

std::vector<std::string> FatReader::faults() const {
  std::vector<std::string> faults;
  if (clusters_ == 0) return {"no file system"};
  check_fats(faults);
  std::vector<uint8_t> owner(clusters_ + 2, 0);
  if (fat32_) check_chain(root_cluster_, 0, true, "", owner, faults);
  check_directory(0, 0, "", owner, faults);
  uint32_t lost = 0;
  for (uint32_t c = 2; c < clusters_ + 2; ++c) lost += fat_get(c) != 0 && fat_get(c) != bad_mark() && !owner[c];
  if (lost != 0) faults.push_back(std::to_string(lost) + " clusters in use that no entry reaches");
  check_info(faults);
  return faults;
}

// Each copy in use starts with the media descriptor and, when the copies
// are mirrored, holds what the first holds.
void FatReader::check_fats(std::vector<std::string>& faults) const {
  const uint32_t media_entry = (fat32_ ? 0x0FFFFF00 : fat16_ ? 0xFF00 : 0xF00) | volume_[0x15];
  const auto first_fat = volume_.begin() + static_cast<std::ptrdiff_t>(fat_offset_);
  for (uint32_t copy = 0; copy < fat_count_; ++copy) {
    if (!mirrored_ && copy != active_fat_) continue;
    if (fat_get(copy, 0) != media_entry) {
      faults.push_back("FAT " + std::to_string(copy + 1) + " does not start with the media");
    }
    if (mirrored_ && copy != 0 && !std::equal(first_fat, first_fat + static_cast<std::ptrdiff_t>(fat_bytes_),
                                 first_fat + static_cast<std::ptrdiff_t>(copy * fat_bytes_))) {
      faults.push_back("FAT " + std::to_string(copy + 1) + " differs from the first");
    }
  }
}

void FatReader::check_info(std::vector<std::string>& faults) const {
  if (!fat32_ || info_sector_ == 0 || info_sector_ == 0xFFFF) return;
  const uint64_t at = static_cast<uint64_t>(info_sector_) * bytes_per_sector_;
  if (dword_at(volume_, at) != 0x41615252 || dword_at(volume_, at + 484) != 0x61417272) return;
  const uint32_t said = info_free_count();
  if (said != 0xFFFFFFFF && said != free_clusters()) {
    faults.push_back("the FSInfo free count says " + std::to_string(said) + ", " + std::to_string(free_clusters()) +
                     " clusters are free");
  }
}

void FatReader::check_directory(uint32_t cluster, uint32_t parent, const std::string& path,
                                std::vector<uint8_t>& owner, std::vector<std::string>& faults) const {
  const std::vector<uint8_t> bytes = directory_bytes(cluster);
  std::optional<uint8_t> long_name;  // the checksum of the long name just read
  const auto orphan = [&](const std::string& where) {
    if (long_name) faults.push_back(path + "/: a long name without its entry " + where);
    long_name.reset();
  };
  for (size_t at = 0; at + ENTRY <= bytes.size() && bytes[at] != 0x00; at += ENTRY) {
    const std::span<const uint8_t> entry(bytes.data() + at, ENTRY);
    if (entry[0] == DELETED) {
      orphan("before a deleted entry");
      continue;
    }
    if (entry[11] == LONG_NAME) {
      if (entry[0] & LAST_LONG_NAME_PIECE) orphan("before another long name");
      long_name = entry[13];
      continue;
    }
    const std::string name = shown_name(entry);
    const std::string where = path + "/" + name;
    if (long_name && *long_name != long_name_checksum(entry)) orphan("before " + where);
    long_name.reset();
    const uint32_t first = entry_cluster(entry);
    if (entry[11] & ATTR_VOLUME_LABEL) {
      if (cluster != 0) faults.push_back(where + ": a volume label in a subdirectory");
      continue;
    }
    if (name == "." || name == "..") {
      const uint32_t wanted = name == "." ? cluster : parent;
      if (cluster == 0 || first != wanted) faults.push_back(where + " leads to cluster " + std::to_string(first));
      continue;
    }
    const bool directory = entry[11] & ATTR_DIRECTORY;
    const bool reached_before = in_range(first) && owner[first];
    check_chain(first, dword_at(entry, 28), directory, where, owner, faults);
    if (directory && in_range(first) && !reached_before) check_directory(first, cluster, where, owner, faults);
  }
  orphan("at the end");
}

void FatReader::check_chain(uint32_t first, uint64_t size, bool directory, const std::string& path,
                            std::vector<uint8_t>& owner, std::vector<std::string>& faults) const {
  if (first == 0) {
    if (directory) faults.push_back(path + ": a directory without a cluster");
    if (size != 0) faults.push_back(path + ": " + std::to_string(size) + " bytes without a cluster");
    return;
  }
  uint64_t count = 0;
  for (uint32_t c = first;;) {
    if (!in_range(c)) {
      faults.push_back(path + ": the chain leaves the clusters at " + std::to_string(c));
      break;
    }
    if (owner[c]) {
      faults.push_back(path + ": the chain meets cluster " + std::to_string(c) + " a second time");
      break;
    }
    owner[c] = 1;
    ++count;
    const uint32_t next = fat_get(c);
    if (is_end(next)) break;
    if (next == 0 || next == bad_mark()) {
      faults.push_back(path + ": the chain runs into " + (next == 0 ? "a free" : "a bad") + " cluster");
      break;
    }
    c = next;
  }
  const uint64_t needed = (size + cluster_bytes_ - 1) / cluster_bytes_;
  if (!directory && count != needed) {
    faults.push_back(path + ": " + std::to_string(size) + " bytes need " + std::to_string(needed) +
                     " clusters, the chain has " + std::to_string(count));
  }
}

}  // namespace rs::test
