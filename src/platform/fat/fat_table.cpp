#include "platform/fat/fat_table.h"

#include <algorithm>
#include <array>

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

// The copies of the table a sector may be read from, the one read first
// first: where FAT32's mirroring is off, the others are stale.
std::vector<uint8_t> copies_to_read(const FatLayout& layout) {
  std::vector<uint8_t> copies{layout.active_fat};
  if (!layout.mirrored) return copies;
  for (uint8_t copy = 0; copy < layout.fat_count; ++copy) {
    if (copy != layout.active_fat) copies.push_back(copy);
  }
  return copies;
}

}  // namespace

// The table is read in one piece; only when that fails is it read a sector
// at a time, so that one bad sector costs no more than the entries in it.
std::optional<FatTable> FatTable::load(const SectorStore& image, uint64_t volume_offset, const FatLayout& layout) {
  const uint64_t sectors = (entry_bytes(layout) + layout.bytes_per_sector - 1) / layout.bytes_per_sector;
  std::vector<uint8_t> bytes(sectors * layout.bytes_per_sector);
  std::vector<bool> unknown(sectors, false);
  const auto copy_at = [&](uint8_t copy) { return volume_offset + layout.fat_offset + copy * layout.fat_bytes(); };
  if (!image.read(copy_at(layout.active_fat), bytes)) {
    const std::vector<uint8_t> copies = copies_to_read(layout);
    for (uint64_t s = 0; s < sectors; ++s) {
      const std::span<uint8_t> sector(bytes.data() + s * layout.bytes_per_sector, layout.bytes_per_sector);
      unknown[s] = std::none_of(copies.begin(), copies.end(), [&](uint8_t copy) {
        return image.read(copy_at(copy) + s * layout.bytes_per_sector, sector);
      });
      if (unknown[s]) std::fill(sector.begin(), sector.end(), 0);
    }
    if (std::all_of(unknown.begin(), unknown.end(), [](bool u) { return u; })) return std::nullopt;
  }
  return FatTable(layout, volume_offset, std::move(bytes), std::move(unknown), info_place(image, volume_offset, layout));
}

FatTable::FatTable(const FatLayout& layout, uint64_t volume_offset, std::vector<uint8_t> bytes,
                   std::vector<bool> unknown, std::optional<uint64_t> info_offset)
    : volume_offset_(volume_offset),
      fat_offset_(layout.fat_offset),
      fat_bytes_(layout.fat_bytes()),
      first_copy_(layout.active_fat),
      copies_(layout.mirrored ? layout.fat_count : 1),
      sector_bytes_(layout.bytes_per_sector),
      clusters_(layout.clusters),
      bits_(entry_bits(layout)),
      info_offset_(info_offset),
      bytes_(std::move(bytes)),
      dirty_(bytes_.size() / sector_bytes_, false),
      unknown_(std::move(unknown)) {
  for (uint32_t c = 2; c < clusters_ + 2; ++c) {
    if (get(c) == 0) ++free_count_;
  }
}

size_t FatTable::entry_at(uint32_t cluster) const {
  return bits_ == 12 ? cluster + cluster / 2 : static_cast<size_t>(cluster) * (bits_ / 8);
}

uint32_t FatTable::get(uint32_t cluster) const {
  if (cluster >= clusters_ + 2) return bad_mark();
  const size_t at = entry_at(cluster);
  const size_t last = at + (bits_ == 32 ? 3 : 1);
  if (unknown_[at / sector_bytes_] || unknown_[last / sector_bytes_]) return bad_mark();
  if (bits_ == 32) return dword_at(bytes_, at) & FAT32_ENTRY_BITS;
  const uint32_t pair = bytes_[at] | (bytes_[at + 1] << 8);
  if (bits_ == 16) return pair;
  return cluster % 2 ? pair >> 4 : pair & 0xFFF;
}

void FatTable::set(uint32_t cluster, uint32_t value) {
  if (!in_range(cluster)) return;
  const uint32_t old = get(cluster);
  if (old == 0 && value != 0) --free_count_;
  if (old != 0 && value == 0) {
    ++free_count_;
    free_hint_ = std::min(free_hint_, cluster);
  }
  const size_t at = entry_at(cluster);
  size_t last = at + 1;
  if (bits_ == 32) {
    put_dword(bytes_, at, (dword_at(bytes_, at) & ~FAT32_ENTRY_BITS) | (value & FAT32_ENTRY_BITS));
    last = at + 3;
  } else {
    const uint32_t pair = bytes_[at] | (bytes_[at + 1] << 8);
    const uint32_t merged = bits_ == 16     ? value
                            : cluster % 2 ? (pair & 0x000F) | ((value & 0xFFF) << 4)
                                          : (pair & 0xF000) | (value & 0xFFF);
    bytes_[at] = static_cast<uint8_t>(merged);
    bytes_[at + 1] = static_cast<uint8_t>(merged >> 8);
  }
  dirty_[at / sector_bytes_] = true;
  dirty_[last / sector_bytes_] = true;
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
  std::vector<bool> seen(clusters_ + 2, false);
  uint32_t cluster = first;
  while (true) {
    if (!in_range(cluster) || seen[cluster]) {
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
    seen[cluster] = true;
    chain.clusters.push_back(cluster);
    if (is_end(next)) return chain;
    cluster = next;
  }
}

bool FatTable::entered_from_outside(const std::vector<uint32_t>& chain) const {
  std::vector<bool> inside(clusters_ + 2, false);
  for (const uint32_t c : chain) {
    if (in_range(c)) inside[c] = true;
  }
  for (uint32_t c = 2; c < clusters_ + 2; ++c) {
    const uint32_t next = get(c);
    if (!inside[c] && in_range(next) && inside[next]) return true;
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
  if (std::find(dirty_.begin(), dirty_.end(), true) == dirty_.end()) return true;
  if (!whole()) return false;
  bool written = true;
  if (info_offset_) written = write_info(image, INFO_UNKNOWN, INFO_UNKNOWN);
  for (uint8_t copy = first_copy_; copy < first_copy_ + copies_; ++copy) {
    for (size_t s = 0; s < dirty_.size(); ++s) {
      if (!dirty_[s]) continue;
      const std::span<const uint8_t> sector(bytes_.data() + s * sector_bytes_, sector_bytes_);
      const uint64_t at = volume_offset_ + fat_offset_ + copy * fat_bytes_ + s * sector_bytes_;
      written = image.write(at, sector) && written;
    }
    written = image.flush() && written;
  }
  std::fill(dirty_.begin(), dirty_.end(), false);
  if (info_offset_) {
    written = write_info(image, free_count_, lowest_free().value_or(INFO_UNKNOWN)) && written;
  }
  return written;
}

}  // namespace rs
