#include "support/partitioned_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "support/fat_builder.h"

namespace rs::test {

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint32_t TRACK = 63;
constexpr int HEADS = 16;
constexpr size_t TABLE = 0x1BE;
constexpr uint8_t EXTENDED = 0x05;

uint64_t sectors_of(const std::vector<uint8_t>& volume) { return (volume.size() + SECTOR - 1) / SECTOR; }
uint64_t on_a_track(uint64_t sector) { return (sector + TRACK - 1) / TRACK * TRACK; }

void put_entry(std::vector<uint8_t>& bytes, uint64_t sector, size_t slot, uint8_t type, uint64_t first,
               uint64_t count) {
  const auto entry = partition_entry(0, type, static_cast<uint32_t>(first), static_cast<uint32_t>(count), HEADS, TRACK);
  std::copy(entry.begin(), entry.end(), bytes.begin() + static_cast<std::ptrdiff_t>(sector * SECTOR + TABLE + slot * 16));
  bytes[sector * SECTOR + 510] = 0x55;
  bytes[sector * SECTOR + 511] = 0xAA;
}

}  // namespace

void PartitionedDisk::set_next_link(size_t index, uint64_t sector) {
  const uint64_t at = links.at(index) * SECTOR + TABLE + 16;
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 16, 0);
  put_entry(bytes, links[index], 1, EXTENDED, sector, 2 * TRACK);
}

PartitionedDisk partitioned_disk(const std::vector<PartitionPiece>& pieces) {
  PartitionedDisk disk;
  // Where each piece goes: primaries one after the other, the logical ones
  // each behind a track for its link.
  std::vector<uint64_t> places;
  uint64_t next = TRACK;
  size_t slot = 0;
  std::optional<size_t> extended_slot;
  bool extended_done = false;
  for (const PartitionPiece& piece : pieces) {
    if (piece.logical) {
      EXPECT_FALSE(extended_done) << "the logical pieces come one after the other";
      if (!extended_slot) {
        extended_slot = slot++;
        disk.extended_start = next;
      }
      disk.links.push_back(next);
      next += TRACK;
    } else {
      if (extended_slot) extended_done = true;
      ++slot;
    }
    places.push_back(next);
    next = on_a_track(next + sectors_of(piece.volume));
  }
  EXPECT_LE(slot, 4u) << "four entries in a partition sector";
  disk.bytes.assign(next * SECTOR, 0);
  disk.starts = places;

  size_t entry = 0;
  size_t link = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const PartitionPiece& piece = pieces[i];
    std::copy(piece.volume.begin(), piece.volume.end(),
              disk.bytes.begin() + static_cast<std::ptrdiff_t>(places[i] * SECTOR));
    if (!piece.logical) {
      if (extended_slot && entry == *extended_slot) ++entry;
      put_entry(disk.bytes, 0, entry++, piece.type, places[i], sectors_of(piece.volume));
      continue;
    }
    const uint64_t at = disk.links[link];
    put_entry(disk.bytes, at, 0, piece.type, places[i] - at, sectors_of(piece.volume));
    ++link;
    const bool last = link == disk.links.size();
    const uint64_t end = last ? 0 : disk.links[link];
    disk.extended_sectors = on_a_track(places[i] + sectors_of(piece.volume)) - disk.extended_start;
    if (!last) put_entry(disk.bytes, at, 1, EXTENDED, end - disk.extended_start, 2 * TRACK);
  }
  if (extended_slot) put_entry(disk.bytes, 0, *extended_slot, EXTENDED, disk.extended_start, disk.extended_sectors);
  return disk;
}

}  // namespace rs::test
