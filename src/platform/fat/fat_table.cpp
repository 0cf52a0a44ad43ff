#include "platform/fat/fat_table.h"

#include <algorithm>

namespace rs {

namespace {

// Bytes of the table that hold entries 0 to clusters + 1.
uint64_t entry_bytes(const FatLayout& layout) {
  const uint64_t entries = static_cast<uint64_t>(layout.clusters) + 2;
  return layout.fat16 ? entries * 2 : (entries * 3 + 1) / 2;
}

}  // namespace

std::optional<FatTable> FatTable::load(const SectorStore& image, uint64_t volume_offset, const FatLayout& layout) {
  const uint64_t sectors = (entry_bytes(layout) + layout.bytes_per_sector - 1) / layout.bytes_per_sector;
  std::vector<uint8_t> bytes(sectors * layout.bytes_per_sector);
  if (!image.read(volume_offset + layout.fat_offset, bytes)) return std::nullopt;
  return FatTable(layout, volume_offset, std::move(bytes));
}

FatTable::FatTable(const FatLayout& layout, uint64_t volume_offset, std::vector<uint8_t> bytes)
    : volume_offset_(volume_offset),
      fat_offset_(layout.fat_offset),
      fat_bytes_(layout.fat_bytes()),
      fat_count_(layout.fat_count),
      sector_bytes_(layout.bytes_per_sector),
      clusters_(layout.clusters),
      fat16_(layout.fat16),
      bytes_(std::move(bytes)),
      dirty_(bytes_.size() / sector_bytes_, false) {
  for (uint32_t c = 2; c < clusters_ + 2; ++c) {
    if (get(c) == 0) ++free_count_;
  }
}

uint32_t FatTable::get(uint32_t cluster) const {
  if (cluster >= clusters_ + 2) return bad_mark();
  if (fat16_) return bytes_[cluster * 2] | (bytes_[cluster * 2 + 1] << 8);
  const size_t at = cluster + cluster / 2;
  const uint32_t pair = bytes_[at] | (bytes_[at + 1] << 8);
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
  size_t at;
  if (fat16_) {
    at = cluster * 2;
    bytes_[at] = static_cast<uint8_t>(value);
    bytes_[at + 1] = static_cast<uint8_t>(value >> 8);
  } else {
    at = cluster + cluster / 2;
    const uint32_t pair = bytes_[at] | (bytes_[at + 1] << 8);
    const uint32_t merged = cluster % 2 ? (pair & 0x000F) | ((value & 0xFFF) << 4) : (pair & 0xF000) | (value & 0xFFF);
    bytes_[at] = static_cast<uint8_t>(merged);
    bytes_[at + 1] = static_cast<uint8_t>(merged >> 8);
  }
  dirty_[at / sector_bytes_] = true;
  dirty_[(at + 1) / sector_bytes_] = true;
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

bool FatTable::flush(SectorStore& image) {
  bool written = true;
  for (uint8_t copy = 0; copy < fat_count_; ++copy) {
    bool any = false;
    for (size_t s = 0; s < dirty_.size(); ++s) {
      if (!dirty_[s]) continue;
      any = true;
      const std::span<const uint8_t> sector(bytes_.data() + s * sector_bytes_, sector_bytes_);
      const uint64_t at = volume_offset_ + fat_offset_ + copy * fat_bytes_ + s * sector_bytes_;
      written = image.write(at, sector) && written;
    }
    if (any) written = image.flush() && written;
  }
  std::fill(dirty_.begin(), dirty_.end(), false);
  return written;
}

}  // namespace rs
