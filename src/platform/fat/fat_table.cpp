#include "platform/fat/fat_table.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace rs {

namespace {

constexpr uint32_t INFO_LEAD_SIGNATURE = 0x41615252;
constexpr uint32_t INFO_MIDDLE_SIGNATURE = 0x61417272;
constexpr uint32_t INFO_TRAIL_SIGNATURE = 0xAA550000;
constexpr size_t INFO_FREE_COUNT = 488;  // then the next free cluster
constexpr uint32_t INFO_UNKNOWN = 0xFFFFFFFF;
constexpr uint32_t FAT32_ENTRY_BITS = 0x0FFFFFFF;

uint8_t entry_bits(const FatLayout& layout) { return layout.fat32 ? 32 : layout.fat16 ? 16 : 12; }

// Bytes of the table that hold entries 0 to clusters + 1.
uint64_t entry_bytes(const FatLayout& layout) {
  const uint64_t entries = static_cast<uint64_t>(layout.clusters) + 2;
  if (layout.fat32) return entries * 4;
  return layout.fat16 ? entries * 2 : (entries * 3 + 1) / 2;
}

uint32_t dword_at(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

void put_dword(std::span<uint8_t> bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Where FSInfo's free count lies when the volume has an FSInfo sector that
// carries its three signatures; nothing otherwise, and it is left alone.
std::optional<uint64_t> info_place(const SectorStore& image, uint64_t volume_offset, const FatLayout& layout) {
  constexpr uint32_t NO_INFO_SECTOR = 0xFFFF;
  if (!layout.fat32 || layout.info_sector == 0 || layout.info_sector == NO_INFO_SECTOR) return std::nullopt;
  const uint64_t at = volume_offset + static_cast<uint64_t>(layout.info_sector) * layout.bytes_per_sector;
  if (at + SECTOR_BYTES > volume_offset + layout.fat_offset) return std::nullopt;
  std::array<uint8_t, SECTOR_BYTES> sector{};
  if (!image.read(at, sector)) return std::nullopt;
  if (dword_at(sector, 0) != INFO_LEAD_SIGNATURE || dword_at(sector, 484) != INFO_MIDDLE_SIGNATURE ||
      dword_at(sector, 508) != INFO_TRAIL_SIGNATURE) {
    return std::nullopt;
  }
  return at + INFO_FREE_COUNT;
}

}  // namespace

std::optional<FatTable> FatTable::load(const SectorStore& image, uint64_t volume_offset, const FatLayout& layout) {
  const uint64_t sectors = (entry_bytes(layout) + layout.bytes_per_sector - 1) / layout.bytes_per_sector;
  FatTable table(layout, volume_offset, image, sectors * layout.bytes_per_sector,
                 info_place(image, volume_offset, layout));
  if (!table.any_sector_known()) return std::nullopt;
  return table;
}

FatTable::FatTable(const FatLayout& layout, uint64_t volume_offset, const SectorStore& image, uint64_t table_bytes,
                   std::optional<uint64_t> info_offset)
    : volume_offset_(volume_offset),
      fat_offset_(layout.fat_offset),
      fat_bytes_(layout.fat_bytes()),
      first_copy_(layout.active_fat),
      copies_(layout.mirrored ? layout.fat_count : 1),
      sector_bytes_(layout.bytes_per_sector),
      clusters_(layout.clusters),
      bits_(entry_bits(layout)),
      info_offset_(info_offset),
      image_(&image),
      table_bytes_(table_bytes),
      unknown_(table_bytes / sector_bytes_, false) {}

// A table no sector of which can be read is not used. Nearly always the
// first piece answers; only a table whose start is lost is read further.
bool FatTable::any_sector_known() const {
  for (size_t at = 0; at < table_bytes_; at += PIECE_BYTES) {
    static_cast<void>(piece(at));
    const auto first = unknown_.begin() + static_cast<ptrdiff_t>(at / sector_bytes_);
    const auto last =
        unknown_.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(at + PIECE_BYTES, table_bytes_) / sector_bytes_);
    if (std::find(first, last, false) != last) return true;
  }
  return false;
}

// The entries are read in order, so each piece is read once; changes not
// yet written are in pieces that are held, and count as they now stand.
void FatTable::survey() const {
  if (surveyed_) return;
  uint32_t free = 0;
  for (uint32_t c = 2; c < clusters_ + 2; ++c) {
    if (get(c) == 0) ++free;
  }
  free_count_ = free;
  surveyed_ = true;
}

// A store that knows its first copy can be read whole answers without a
// read; otherwise the whole table is read to find out.
bool FatTable::whole() const {
  const uint64_t copy = volume_offset_ + fat_offset_ + first_copy_ * fat_bytes_;
  if (!surveyed_ && std::find(unknown_.begin(), unknown_.end(), true) == unknown_.end() &&
      image_->reads_whole(copy, table_bytes_)) {
    return true;
  }
  survey();
  return std::find(unknown_.begin(), unknown_.end(), true) == unknown_.end();
}

uint32_t FatTable::free_count() const {
  survey();
  return free_count_;
}

FatTable::Piece* FatTable::piece(size_t at) const {
  const size_t start = at / PIECE_BYTES * PIECE_BYTES;
  if (const auto held = pieces_.find(start); held != pieces_.end()) {
    held->second.used = ++clock_;
    return &held->second;
  }
  Piece loaded;
  loaded.bytes.resize(static_cast<size_t>(std::min<uint64_t>(PIECE_BYTES, table_bytes_ - start)));
  const uint64_t copy = volume_offset_ + fat_offset_ + first_copy_ * fat_bytes_;
  if (!image_->read(copy + start, loaded.bytes)) read_by_sector(start, loaded);
  loaded.dirty.assign(loaded.bytes.size() / sector_bytes_, false);
  loaded.used = ++clock_;
  size_t unchanged = 0;
  auto oldest = pieces_.end();
  for (auto it = pieces_.begin(); it != pieces_.end(); ++it) {
    if (std::find(it->second.dirty.begin(), it->second.dirty.end(), true) != it->second.dirty.end()) continue;
    ++unchanged;
    if (oldest == pieces_.end() || it->second.used < oldest->second.used) oldest = it;
  }
  if (unchanged >= PIECES_KEPT) pieces_.erase(oldest);
  return &pieces_.emplace(start, std::move(loaded)).first->second;
}

// The other copies are read only where the first cannot be; where FAT32's
// mirroring is off, they are stale and never read. A sector no copy holds
// reads as all ones: the entries there are end or bad marks.
void FatTable::read_by_sector(size_t start, Piece& loaded) const {
  std::vector<uint8_t> copies{first_copy_};
  for (uint8_t copy = 0; copies_ > 1 && copy < copies_; ++copy) {
    if (copy != first_copy_) copies.push_back(copy);
  }
  for (size_t done = 0; done < loaded.bytes.size(); done += sector_bytes_) {
    const std::span<uint8_t> sector(loaded.bytes.data() + done, sector_bytes_);
    const bool read = std::any_of(copies.begin(), copies.end(), [&](uint8_t copy) {
      return image_->read(volume_offset_ + fat_offset_ + copy * fat_bytes_ + start + done, sector);
    });
    if (!read) std::fill(sector.begin(), sector.end(), 0xFF);
    unknown_[(start + done) / sector_bytes_] = !read;
  }
}

uint8_t FatTable::byte(size_t at) const { return piece(at)->bytes[at % PIECE_BYTES]; }

void FatTable::put_byte(size_t at, uint8_t value) {
  Piece* held = piece(at);
  held->bytes[at % PIECE_BYTES] = value;
  held->dirty[at % PIECE_BYTES / sector_bytes_] = true;
}

size_t FatTable::entry_at(uint32_t cluster) const {
  return bits_ == 12 ? cluster + cluster / 2 : static_cast<size_t>(cluster) * (bits_ / 8);
}

uint32_t FatTable::get(uint32_t cluster) const {
  if (cluster >= clusters_ + 2) return bad_mark();
  const size_t at = entry_at(cluster);
  if (bits_ == 32) {
    return (byte(at) | (byte(at + 1) << 8) | (byte(at + 2) << 16) | (static_cast<uint32_t>(byte(at + 3)) << 24)) &
           FAT32_ENTRY_BITS;
  }
  const uint32_t pair = byte(at) | (byte(at + 1) << 8);
  if (bits_ == 16) return pair;
  return cluster % 2 ? pair >> 4 : pair & 0xFFF;
}

void FatTable::set(uint32_t cluster, uint32_t value) {
  if (!in_range(cluster)) return;
  const uint32_t old = get(cluster);
  if (surveyed_ && old == 0 && value != 0) --free_count_;
  if (surveyed_ && old != 0 && value == 0) ++free_count_;
  if (old != 0 && value == 0) free_hint_ = std::min(free_hint_, cluster);
  const size_t at = entry_at(cluster);
  if (bits_ == 32) {
    const uint32_t kept = static_cast<uint32_t>(byte(at + 3) & 0xF0) << 24;
    const uint32_t merged = kept | (value & FAT32_ENTRY_BITS);
    for (size_t i = 0; i < 4; ++i) put_byte(at + i, static_cast<uint8_t>(merged >> (8 * i)));
    return;
  }
  const uint32_t pair = byte(at) | (byte(at + 1) << 8);
  const uint32_t merged = bits_ == 16     ? value
                          : cluster % 2 ? (pair & 0x000F) | ((value & 0xFFF) << 4)
                                        : (pair & 0xF000) | (value & 0xFFF);
  put_byte(at, static_cast<uint8_t>(merged));
  put_byte(at + 1, static_cast<uint8_t>(merged >> 8));
}

std::optional<uint32_t> FatTable::lowest_free() {
  for (uint32_t c = std::max<uint32_t>(free_hint_, 2); c < clusters_ + 2; ++c) {
    if (get(c) == 0) {
      free_hint_ = c;
      return c;
    }
  }
  free_hint_ = clusters_ + 2;
  return std::nullopt;
}

Chain FatTable::follow(uint32_t first, uint32_t limit) const {
  Chain chain;
  if (first == 0) return chain;
  std::unordered_set<uint32_t> seen;
  uint32_t cluster = first;
  while (true) {
    if (!in_range(cluster) || seen.contains(cluster)) {
      chain.end = ChainEnd::damaged;
      return chain;
    }
    if (chain.clusters.size() >= limit) {
      chain.end = ChainEnd::limit;
      return chain;
    }
    const uint32_t next = get(cluster);
    if (next == 0 || next == bad_mark()) {  // a free or bad cluster belongs to no chain
      chain.end = ChainEnd::damaged;
      return chain;
    }
    seen.insert(cluster);
    chain.clusters.push_back(cluster);
    if (is_end(next)) return chain;
    cluster = next;
  }
}

bool FatTable::entered_from_outside(const std::vector<uint32_t>& chain) const {
  const std::unordered_set<uint32_t> inside(chain.begin(), chain.end());
  for (uint32_t c = 2; c < clusters_ + 2; ++c) {
    const uint32_t next = get(c);
    if (!inside.contains(c) && in_range(next) && inside.contains(next)) return true;
  }
  return false;
}

bool FatTable::write_info(SectorStore& image, uint32_t free_count, uint32_t next_free) {
  std::array<uint8_t, 8> fields{};
  put_dword(fields, 0, free_count);
  put_dword(fields, 4, next_free);
  const bool written = image.write(*info_offset_, fields);
  return image.flush() && written;
}

bool FatTable::flush(SectorStore& image) {
  const auto changed = [](const auto& held) {
    return std::find(held.second.dirty.begin(), held.second.dirty.end(), true) != held.second.dirty.end();
  };
  if (std::none_of(pieces_.begin(), pieces_.end(), changed)) return true;
  if (!whole()) return false;
  bool written = true;
  if (info_offset_) written = write_info(image, INFO_UNKNOWN, INFO_UNKNOWN);
  for (uint8_t copy = first_copy_; copy < first_copy_ + copies_; ++copy) {
    for (const auto& [start, held] : pieces_) {
      for (size_t s = 0; s < held.dirty.size(); ++s) {
        if (!held.dirty[s]) continue;
        const std::span<const uint8_t> sector(held.bytes.data() + s * sector_bytes_, sector_bytes_);
        const uint64_t at = volume_offset_ + fat_offset_ + copy * fat_bytes_ + start + s * sector_bytes_;
        written = image.write(at, sector) && written;
      }
    }
    written = image.flush() && written;
  }
  for (auto& [start, held] : pieces_) std::fill(held.dirty.begin(), held.dirty.end(), false);
  if (info_offset_) {
    written = write_info(image, free_count(), lowest_free().value_or(INFO_UNKNOWN)) && written;
  }
  return written;
}

}  // namespace rs
