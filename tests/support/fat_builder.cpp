/*
 * Builds a FAT12, FAT16 or FAT32 volume in a byte vector, without outside tools. The constructor
 * settles the size of the FAT and writes the boot sector; files, directories and labels then take
 * clusters through take_cluster and directory entries through put_entry. A directory is known by
 * its first cluster, with 0 for the root, and paths are split at "/", so a parent must be added
 * before what it holds. The adding and removing methods end with update_info, which keeps the
 * FAT32 free counts in step. disk() hands out the bytes, behind a partition sector when the volume
 * has hidden sectors.
 */
#include "support/fat_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace rs::test {

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint32_t ENTRY = 32;
constexpr uint8_t DELETED = 0xE5;
// Read-only, hidden, system and label bits together, a mix that no ordinary entry has; it marks a
// piece of a long name.
constexpr uint8_t LONG_NAME = 0x0F;
constexpr size_t LONG_NAME_CHARACTERS = 13;  // per entry

// Low byte first; bits above 16 are dropped, and fat_set relies on that when it shifts a FAT12
// value.
void put_word(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put_dword(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
  put_word(bytes, at, value & 0xFFFF);
  put_word(bytes, at + 2, value >> 16);
}

// Copies without padding or a bound, so callers pass texts already padded to the width of the
// field.
void put_text(std::vector<uint8_t>& bytes, uint64_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

uint32_t word_at(const std::vector<uint8_t>& bytes, uint64_t at) { return bytes[at] | (bytes[at + 1] << 8); }
uint32_t dword_at(const std::vector<uint8_t>& bytes, uint64_t at) {
  return word_at(bytes, at) | (word_at(bytes, at + 2) << 16);
}

// The top four bits of a FAT32 entry are reserved and not part of the cluster number.
constexpr uint32_t FAT32_BITS = 0x0FFFFFFF;
constexpr uint32_t INFO_SECTOR = 1;
constexpr uint32_t BACKUP_BOOT_SECTOR = 6;

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// Rotates the sum right by one bit and adds the next byte of the 11-byte short name: after "A" it
// is 41h, and "B" makes it A0h + 42h = E2h. Each long name piece carries it, which ties the piece
// to its short entry.
uint8_t long_name_checksum(std::string_view stored) {
  uint8_t sum = 0;
  for (const char c : stored) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(c));
  return sum;
}

// The entries that hold a long name, in the order they are stored: the last
// piece first, marked 40h.
std::vector<std::vector<uint8_t>> long_name_entries(std::string_view name, std::string_view stored) {
  // Rounds up: a name of 20 characters needs two pieces.
  const size_t pieces = (name.size() + LONG_NAME_CHARACTERS - 1) / LONG_NAME_CHARACTERS;
  // The characters go around the attribute, the checksum and the cluster field, which keep their
  // usual places in the entry.
  constexpr size_t PLACES[LONG_NAME_CHARACTERS] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::vector<std::vector<uint8_t>> entries;
  for (size_t piece = pieces; piece-- > 0;) {
    std::vector<uint8_t> entry(ENTRY, 0);
    // Pieces count from 1, so two pieces are stored as 42h and then 01h.
    entry[0] = static_cast<uint8_t>((piece + 1) | (piece + 1 == pieces ? 0x40 : 0));
    entry[11] = LONG_NAME;
    entry[13] = long_name_checksum(stored);
    for (size_t i = 0; i < LONG_NAME_CHARACTERS; ++i) {
      const size_t at = piece * LONG_NAME_CHARACTERS + i;
      // A zero ends the name and FFFFh fills the rest: 20 characters leave places 7 to 12 of the
      // second piece as one zero and five fillers. A name of exactly 13 gets no zero.
      const uint32_t unit = at < name.size() ? static_cast<uint8_t>(name[at]) : at == name.size() ? 0 : 0xFFFF;
      put_word(entry, PLACES[i], unit);
    }
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace

// The values are total sectors, sectors per cluster, root entries, media byte, sectors per track
// and heads. An unknown size fails the test and gives a default format.
FatFormat floppy_format(int kilobytes) {
  switch (kilobytes) {
    case 360: return {720, 2, 112, 0xFD, 9, 2};
    case 720: return {1440, 2, 112, 0xF9, 9, 2};
    case 1200: return {2400, 1, 224, 0xF9, 15, 2};
    case 1440: return {2880, 1, 224, 0xF0, 18, 2};
    case 2880: return {5760, 2, 240, 0xF0, 36, 2};
    default: break;
  }
  ADD_FAILURE() << kilobytes << "K is no floppy format";
  return {};
}

FatFormat hard_disk_format(int megabytes, uint32_t first_sector, uint16_t heads, uint16_t sectors_per_track) {
  // The volume runs from first_sector to the end of the disk, and the same number becomes its
  // hidden sectors, which makes disk() put a partition sector in front.
  return {static_cast<uint32_t>(megabytes) * 2048 - first_sector, 4, 512, 0xF8, sectors_per_track, heads,
          first_sector};
}

FatFormat fat32_format(uint32_t total_sectors, uint8_t sectors_per_cluster, uint8_t media) {
  // No root entries: a FAT32 root is a cluster chain. The reserved sectors set below make room for
  // FSInfo and the copy of the boot sector.
  FatFormat format{total_sectors, sectors_per_cluster, 0, media, 63, 16};
  format.reserved_sectors = 32;
  format.fat32 = true;
  return format;
}

FatFormat fat32_floppy_format() {
  // Has far fewer clusters than a FAT32 volume normally needs; the builder follows the fat32 flag
  // and not the count.
  FatFormat format = fat32_format(2880, 1, 0xF0);
  format.sectors_per_track = 18;
  format.heads = 2;
  return format;
}

FatFormat fat32_partition_format(uint8_t sectors_per_cluster, bool mirrored) {
  FatFormat format = fat32_format(6 * 2048, sectors_per_cluster);
  format.hidden_sectors = 63;
  format.mirrored = mirrored;
  // Without mirroring the second FAT is the live one, and fat_set leaves the first untouched.
  format.active_fat = mirrored ? 0 : 1;
  return format;
}

// "a.b" becomes "A", seven blanks, "B" and two blanks. The name is split at its first dot, and
// parts that are too long are cut to 8 and 3 characters.
std::string stored_name(std::string_view name) {
  const size_t dot = name.find('.');
  std::string base = upper(name.substr(0, dot));
  std::string extension = dot == std::string_view::npos ? "" : upper(name.substr(dot + 1));
  base.resize(8, ' ');
  extension.resize(3, ' ');
  return base + extension;
}

FatBuilder::FatBuilder(const FatFormat& format) : format_(format) {
  const uint32_t root_sectors = (format.root_entries * ENTRY + SECTOR - 1) / SECTOR;
  // The size of the FAT and the number of clusters depend on each other, so sizes are tried from
  // one sector up until the FAT holds them all. One sector holds 341 FAT12, 256 FAT16 or 128 FAT32
  // entries.
  for (sectors_per_fat_ = 1;; ++sectors_per_fat_) {
    const uint32_t data_sector = format.reserved_sectors + format.fat_count * sectors_per_fat_ + root_sectors;
    clusters_ = (format.total_sectors - data_sector) / format.sectors_per_cluster;
    // From 4085 clusters on a volume is FAT16. This is decided anew in each round, since a larger
    // FAT leaves fewer clusters.
    fat16_ = !format.fat32 && clusters_ >= 4085;
    const uint32_t holds = format.fat32 ? sectors_per_fat_ * SECTOR / 4
                           : fat16_     ? sectors_per_fat_ * SECTOR / 2
                                        : sectors_per_fat_ * SECTOR * 2 / 3;
    // Cluster numbers start at 2, so the FAT needs two entries more than there are clusters.
    if (holds >= clusters_ + 2) break;
  }
  fat_offset_ = static_cast<uint64_t>(format.reserved_sectors) * SECTOR;
  // On FAT32 the root area has no sectors, so the root and the data start at the same offset.
  root_offset_ = fat_offset_ + static_cast<uint64_t>(format.fat_count) * sectors_per_fat_ * SECTOR;
  data_offset_ = root_offset_ + static_cast<uint64_t>(root_sectors) * SECTOR;
  // Zeros mean free clusters and unused directory entries, so only the filled fields need writing.
  bytes_.assign(static_cast<size_t>(format.total_sectors) * SECTOR, 0);
  format_volume();
}

void FatBuilder::format_volume() {
  const FatFormat& f = format_;
  // A short jump past the fields, to 3Eh, or to 5Ah on FAT32.
  bytes_[0] = 0xEB;
  bytes_[1] = f.fat32 ? 0x58 : 0x3C;
  bytes_[2] = 0x90;
  put_text(bytes_, 3, "FATBUILD");
  put_word(bytes_, 0x0B, SECTOR);
  bytes_[0x0D] = f.sectors_per_cluster;
  put_word(bytes_, 0x0E, f.reserved_sectors);
  bytes_[0x10] = f.fat_count;
  put_word(bytes_, 0x11, f.root_entries);
  // The 16-bit count serves below 65536 sectors; otherwise it stays 0 and the 32-bit field holds
  // the number.
  if (f.total_sectors < 0x10000 && !f.fat32) {
    put_word(bytes_, 0x13, f.total_sectors);
  } else {
    put_dword(bytes_, 0x20, f.total_sectors);
  }
  bytes_[0x15] = f.media;
  // A zero here sends readers to the 32-bit size that format_fat32_fields writes.
  if (!f.fat32) put_word(bytes_, 0x16, sectors_per_fat_);
  put_word(bytes_, 0x18, f.sectors_per_track);
  put_word(bytes_, 0x1A, f.heads);
  put_dword(bytes_, 0x1C, f.hidden_sectors);
  const uint64_t extended = f.fat32 ? 0x40 : 0x24;  // the fields after the parameters
  // The BIOS drive number: 80h for a volume inside a hard disk, 0 for a floppy.
  bytes_[extended] = f.hidden_sectors != 0 ? 0x80 : 0x00;
  bytes_[extended + 2] = 0x29;
  put_dword(bytes_, extended + 3, 0x1994'0517);
  put_text(bytes_, extended + 7, "NO NAME    ");
  put_text(bytes_, extended + 18, f.fat32 ? "FAT32   " : fat16_ ? "FAT16   " : "FAT12   ");
  bytes_[510] = 0x55;
  bytes_[511] = 0xAA;
  // The first two FAT entries belong to no cluster; entry 0 repeats the media byte, as FF0h on a
  // 1.44 MB floppy.
  fat_set(0, (f.fat32 ? 0x0FFFFF00 : fat16_ ? 0xFF00 : 0xF00) | f.media);
  fat_set(1, end_mark());
  // Comes last because it copies the finished boot sector, signature included.
  if (f.fat32) format_fat32_fields();
}

// The root's first cluster, FSInfo, and the copy of the boot sector with its
// own FSInfo after it, as mkfs.fat writes them.
void FatBuilder::format_fat32_fields() {
  put_word(bytes_, 0x24, sectors_per_fat_ & 0xFFFF);
  put_word(bytes_, 0x26, sectors_per_fat_ >> 16);
  // Bit 7 turns mirroring off and the low bits name the live FAT, so 81h stands for the second
  // one.
  put_word(bytes_, 0x28, format_.mirrored ? 0 : 0x80 | format_.active_fat);
  put_dword(bytes_, 0x2C, 2);
  put_word(bytes_, 0x30, INFO_SECTOR);
  put_word(bytes_, 0x32, BACKUP_BOOT_SECTOR);
  // Claims cluster 2 for the root before any file can take it.
  fat_set(2, end_mark());
  for (const uint32_t info : {INFO_SECTOR, BACKUP_BOOT_SECTOR + INFO_SECTOR}) {
    const uint64_t at = info * SECTOR;
    put_dword(bytes_, at, 0x41615252);
    put_dword(bytes_, at + 484, 0x61417272);
    put_dword(bytes_, at + 508, 0xAA550000);
  }
  std::copy_n(bytes_.begin(), SECTOR, bytes_.begin() + BACKUP_BOOT_SECTOR * SECTOR);
  update_info();
}

// Recounts from the FAT itself; the hint for the next free cluster stays FFFFFFFFh, unknown, when
// the disk is full.
void FatBuilder::update_info() {
  if (!format_.fat32) return;
  uint32_t next = 0xFFFFFFFF;
  for (uint32_t c = 2; c < clusters_ + 2 && next == 0xFFFFFFFF; ++c) {
    if (fat_get(c) == 0) next = c;
  }
  put_dword(bytes_, INFO_SECTOR * SECTOR + 488, free_clusters());
  put_dword(bytes_, INFO_SECTOR * SECTOR + 492, next);
}

// Reads the active FAT only, the copy that fat_set writes even without mirroring.
uint32_t FatBuilder::fat_get(uint32_t cluster) const {
  const uint64_t fat = fat_offset_ + static_cast<uint64_t>(format_.active_fat) * sectors_per_fat_ * SECTOR;
  if (format_.fat32) return dword_at(bytes_, fat + cluster * 4ull) & FAT32_BITS;
  if (fat16_) return word_at(bytes_, fat + cluster * 2);
  // FAT12 packs two entries into three bytes: cluster 4 is the low 12 bits of the word at byte 6,
  // cluster 5 the high 12 bits of the word at byte 7.
  const uint32_t pair = word_at(bytes_, fat + cluster + cluster / 2);
  return cluster % 2 ? pair >> 4 : pair & 0xFFF;
}

void FatBuilder::fat_set(uint32_t cluster, uint32_t value) {
  // Freeing pulls the hint back, so take_cluster can start there and miss no free cluster.
  if (value == 0) free_hint_ = std::min(free_hint_, cluster);
  for (uint32_t copy = 0; copy < format_.fat_count; ++copy) {
    if (!format_.mirrored && copy != format_.active_fat) continue;
    const uint64_t fat = fat_offset_ + static_cast<uint64_t>(copy) * sectors_per_fat_ * SECTOR;
    if (format_.fat32) {
      put_dword(bytes_, fat + cluster * 4ull, value & FAT32_BITS);
      continue;
    }
    if (fat16_) {
      put_word(bytes_, fat + cluster * 2, value);
      continue;
    }
    const uint64_t at = fat + cluster + cluster / 2;
    // The word also holds four bits of the neighbouring entry, which must be kept.
    const uint32_t pair = word_at(bytes_, at);
    put_word(bytes_, at, cluster % 2 ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF));
  }
}

uint32_t FatBuilder::entry_cluster(uint64_t entry) const {
  // Only FAT32 keeps the upper half of the cluster number, at byte 20.
  return word_at(bytes_, entry + 26) | (format_.fat32 ? word_at(bytes_, entry + 20) << 16 : 0);
}

uint32_t FatBuilder::free_clusters() const {
  uint32_t count = 0;
  for (uint32_t c = 2; c < clusters_ + 2; ++c) count += fat_get(c) == 0;
  return count;
}

// Takes the lowest free cluster and hangs it behind `previous`, or starts a new chain when that is
// 0. Gives 0, with a test failure, on a full disk.
uint32_t FatBuilder::take_cluster(uint32_t previous) {
  for (uint32_t c = free_hint_; c < clusters_ + 2; ++c) {
    if (fat_get(c) != 0) continue;
    free_hint_ = c + 1;
    fat_set(c, end_mark());
    if (previous != 0) fat_set(previous, c);
    // A removed file leaves its bytes behind; in a directory they would be read as entries.
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(cluster_offset(c)), cluster_bytes(), 0);
    return c;
  }
  ADD_FAILURE() << "the disk is full";
  return 0;
}
uint64_t FatBuilder::cluster_offset(uint32_t cluster) const {
  // Cluster 2 is the first in the data area: with clusters of 2048 bytes, cluster 5 lies 6144
  // bytes into it.
  return data_offset_ + static_cast<uint64_t>(cluster - 2) * cluster_bytes();
}

// Gives the byte offset of every entry, used or not, in chain order. The root is its fixed area,
// or on FAT32 the chain from cluster 2.
std::vector<uint64_t> FatBuilder::directory_slots(uint32_t directory) const {
  std::vector<uint64_t> slots;
  if (directory == 0 && format_.fat32) directory = 2;
  if (directory == 0) {
    for (uint32_t i = 0; i < format_.root_entries; ++i) slots.push_back(root_offset_ + i * ENTRY);
    return slots;
  }
  for (uint32_t c = directory; c >= 2 && c < clusters_ + 2; c = fat_get(c)) {
    for (uint32_t at = 0; at < cluster_bytes(); at += ENTRY) slots.push_back(cluster_offset(c) + at);
  }
  return slots;
}

// The slots must lie side by side in the directory's order, because long name pieces belong
// directly before their short entry. When no run is long enough the directory grows by a cluster
// and the search starts over; the run may cross into the new cluster.
std::vector<uint64_t> FatBuilder::free_slots(uint32_t directory, size_t count) {
  while (true) {
    const auto slots = directory_slots(directory);
    size_t run = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
      const uint8_t first = bytes_[slots[i]];
      run = first == 0x00 || first == DELETED ? run + 1 : 0;
      if (run == count) {
        const auto end = slots.begin() + static_cast<std::ptrdiff_t>(i + 1);
        return {end - static_cast<std::ptrdiff_t>(count), end};
      }
    }
    if (directory == 0 && !format_.fat32) {
      ADD_FAILURE() << "the root directory is full";
      return {};
    }
    uint32_t last = directory == 0 ? 2 : directory;
    for (uint32_t next = fat_get(last); next >= 2 && next < clusters_ + 2; next = fat_get(last)) last = next;
    if (take_cluster(last) == 0) return {};
  }
}

// For "A/B/C.TXT" it looks up "A", then "A/B", and leaves "C       TXT" in `name`. find calls back
// here with the shorter path, which ends at a path without a slash.
uint32_t FatBuilder::directory_of(std::string_view path, std::string& name) const {
  uint32_t directory = 0;
  size_t from = 0;
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', from)) {
    directory = entry_cluster(find(path.substr(0, slash)).offset);
    from = slash + 1;
  }
  name = stored_name(path.substr(from));
  return directory;
}

FatBuilder::Slot FatBuilder::find(std::string_view path) const {
  std::string name;
  const uint32_t directory = directory_of(path, name);
  for (const uint64_t slot : directory_slots(directory)) {
    // A zero first byte means that no entry was ever used from here on.
    if (bytes_[slot] == 0x00) break;
    // A label may hold the same 11 characters as a file, so it must not match.
    if (bytes_[slot + 11] == LONG_NAME || (bytes_[slot + 11] & ATTR_VOLUME_LABEL)) continue;
    if (std::equal(name.begin(), name.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(slot))) {
      return {directory, slot};
    }
  }
  ADD_FAILURE() << path << " is not on the disk";
  return {directory, root_offset_};
}

void FatBuilder::put_entry(uint32_t directory, const std::string& name, uint8_t attributes, uint32_t cluster,
                           uint32_t size, const EntryOptions& options) {
  // The long pieces and the short entry are placed as one run. When free_slots finds no room it
  // gives no slots, and nothing is written.
  auto pieces = options.long_name.empty() ? std::vector<std::vector<uint8_t>>{}
                                          : long_name_entries(options.long_name, name);
  std::vector<uint8_t> entry(ENTRY, 0);
  put_text(entry, 0, name);
  entry[11] = attributes;
  put_word(entry, 22, options.time);
  put_word(entry, 24, options.date);
  put_word(entry, 26, cluster & 0xFFFF);
  if (format_.fat32) put_word(entry, 20, cluster >> 16);
  put_dword(entry, 28, size);
  pieces.push_back(entry);
  const auto slots = free_slots(directory, pieces.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    std::copy(pieces[i].begin(), pieces[i].end(), bytes_.begin() + static_cast<std::ptrdiff_t>(slots[i]));
  }
}

void FatBuilder::set_label(std::string_view label) {
  std::string text = upper(label);
  text.resize(11, ' ');
  // The label is kept twice, in the boot sector and as a root entry; it is 11 characters without a
  // dot, so stored_name is not used.
  put_text(bytes_, format_.fat32 ? 0x47 : 0x2B, text);
  put_entry(0, text, ATTR_VOLUME_LABEL, 0, 0, {});
  update_info();
}

void FatBuilder::add_file(std::string_view path, const std::vector<uint8_t>& content, const EntryOptions& options) {
  std::string name;
  const uint32_t directory = directory_of(path, name);
  uint32_t first = 0;
  uint32_t last = 0;
  // 5000 bytes in clusters of 2048 are stored as 2048, 2048 and 904. Empty content takes no
  // cluster and leaves the first cluster 0, as FAT expects of an empty file.
  for (size_t at = 0; at < content.size(); at += cluster_bytes()) {
    last = take_cluster(last);
    if (last == 0) return;
    if (first == 0) first = last;
    const size_t piece = std::min<size_t>(cluster_bytes(), content.size() - at);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(at), piece,
                bytes_.begin() + static_cast<std::ptrdiff_t>(cluster_offset(last)));
  }
  put_entry(directory, name, options.attributes, first, static_cast<uint32_t>(content.size()), options);
  update_info();
}

void FatBuilder::add_directory(std::string_view path, const EntryOptions& options) {
  std::string name;
  const uint32_t parent = directory_of(path, name);
  const uint32_t cluster = take_cluster(0);
  if (cluster == 0) return;
  const auto attributes = static_cast<uint8_t>(options.attributes | ATTR_DIRECTORY);
  // These two must be the first entries, so they go in while the new cluster is still empty. The
  // parent of a directory in the root is written as 0, on FAT32 too.
  put_entry(cluster, ".          ", ATTR_DIRECTORY, cluster, 0, options);
  put_entry(cluster, "..         ", ATTR_DIRECTORY, parent, 0, options);
  put_entry(parent, name, attributes, cluster, 0, options);
  update_info();
}

void FatBuilder::remove(std::string_view path) {
  const Slot slot = find(path);
  uint32_t cluster = entry_cluster(slot.offset);
  while (cluster >= 2 && cluster < clusters_ + 2) {
    // Read the link before clearing it, or the rest of the chain is lost.
    const uint32_t next = fat_get(cluster);
    fat_set(cluster, 0);
    cluster = next;
  }
  // The slot list follows the chain, so long name pieces at the end of the cluster before are
  // found and deleted too.
  const auto slots = directory_slots(slot.directory);
  auto at = std::find(slots.begin(), slots.end(), slot.offset);
  bytes_[*at] = DELETED;
  while (at != slots.begin() && bytes_[*(at - 1) + 11] == LONG_NAME) bytes_[*--at] = DELETED;
  update_info();
}

std::vector<uint8_t> FatBuilder::disk(uint8_t type) const {
  const uint32_t first = format_.hidden_sectors;
  // Without hidden sectors the volume is the whole disk, as on a floppy.
  if (first == 0) return bytes_;
  std::vector<uint8_t> disk(static_cast<size_t>(first) * SECTOR, 0);
  if (type == 0) type = format_.fat32 ? 0x0C : 0x06;
  const auto entry = partition_entry(0x80, type, first, format_.total_sectors, format_.heads,
                                     format_.sectors_per_track);
  std::copy(entry.begin(), entry.end(), disk.begin() + 0x1BE);
  disk[510] = 0x55;
  disk[511] = 0xAA;
  // The volume begins right after the hidden sectors: byte 32256 when there are 63.
  disk.insert(disk.end(), bytes_.begin(), bytes_.end());
  return disk;
}

std::vector<uint8_t> partition_entry(uint8_t boot_flag, uint8_t type, uint32_t first_sector, uint32_t count,
                                     int heads, int sectors_per_track) {
  // Gives head, sector and cylinder bytes. Sectors count from 1 and share their byte with the top
  // two cylinder bits: with 16 heads and 63 sectors, sector 63 is head 1, sector 1, cylinder 0.
  // Cylinders stop at 1023, the most that ten bits hold.
  auto chs = [&](uint32_t lba) {
    const uint32_t per_track = static_cast<uint32_t>(sectors_per_track);
    const uint32_t cylinder = std::min<uint32_t>(lba / per_track / static_cast<uint32_t>(heads), 1023);
    return std::vector<uint8_t>{static_cast<uint8_t>(lba / per_track % static_cast<uint32_t>(heads)),
                                static_cast<uint8_t>((lba % per_track + 1) | ((cylinder >> 2) & 0xC0)),
                                static_cast<uint8_t>(cylinder)};
  };
  std::vector<uint8_t> entry{boot_flag};
  for (uint8_t b : chs(first_sector)) entry.push_back(b);
  entry.push_back(type);
  // The end address is that of the last sector inside the partition, hence the minus one.
  for (uint8_t b : chs(first_sector + count - 1)) entry.push_back(b);
  for (uint32_t value : {first_sector, count}) {
    for (int i = 0; i < 4; ++i) entry.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  return entry;
}

}  // namespace rs::test
