/*
 * Lists a hard disk's partitions from its first sector, then walks the linked sectors of the
 * extended partition for its logical drives. read_partitions records the primary entries and hands
 * the extended one to follow_chain, which appends to the same list. Both read their tables through
 * entries_at. Trouble in the chain becomes a line of text and ends the walk, not the whole
 * reading.
 */
#include "platform/machine/disk_partitions.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "platform/machine/partition_table.h"

namespace rs {

namespace {

using Entries = std::array<PartitionEntry, 4>;

std::optional<Entries> entries_at(const SectorStore& disk, uint64_t sector) {
  std::array<uint8_t, SECTOR_BYTES> bytes{};
  // A failed read and a sector without the signature both give nothing, so callers cannot tell
  // them apart.
  if (!disk.read(sector * SECTOR_BYTES, bytes)) return std::nullopt;
  return partition_entries(bytes);
}

std::string sector_text(uint64_t sector) { return "sector " + std::to_string(sector); }

// The logical drives of the extended partition that runs `count` sectors
// from `start`. Each link sector stands for one logical drive, so the
// number of links read is bounded as the drives are.
void follow_chain(const SectorStore& disk, uint64_t start, uint64_t count, PartitionList& list) {
  const uint64_t end = start + count;
  const uint64_t disk_sectors = disk.size() / SECTOR_BYTES;
  // The links read so far serve two ends: finding a loop and bounding the length of the walk.
  std::set<uint64_t> read;
  uint64_t link = start;
  int drives = 0;
  while (true) {
    if (read.count(link)) {
      list.problems.push_back("the chain of the extended partition comes back to " + sector_text(link) +
                              "; it is followed no further");
      return;
    }
    // The range is half open: with start 1000 and count 500, link 1499 passes and 1500 does not.
    if (link < start || link >= end) {
      list.problems.push_back("the chain of the extended partition leads to " + sector_text(link) +
                              ", outside the extended partition; it is followed no further");
      return;
    }
    if (link >= disk_sectors) {
      list.problems.push_back("the chain of the extended partition leads to " + sector_text(link) +
                              ", past the end of the image; it is followed no further");
      return;
    }
    // Tested before the read, so a 25th link is reported without being looked at. A link that
    // holds no drive counts towards the bound too.
    if (read.size() == static_cast<size_t>(MOST_LOGICAL_DRIVES)) {
      list.problems.push_back("the extended partition holds more than " + std::to_string(MOST_LOGICAL_DRIVES) +
                              " logical drives; those after the " + std::to_string(MOST_LOGICAL_DRIVES) +
                              "th are left out");
      return;
    }
    read.insert(link);
    const auto entries = entries_at(disk, link);
    if (!entries) {
      list.problems.push_back("the chain of the extended partition leads to " + sector_text(link) +
                              ", which holds no partition table; it is followed no further");
      return;
    }
    // Points into this pass's entries, so it must be used before the pass ends.
    const PartitionEntry* next = nullptr;
    bool drive_found = false;
    for (const PartitionEntry& entry : *entries) {
      if (!entry.used()) continue;
      if (extended_partition_type(entry.type)) {
        if (!next) next = &entry;
      } else if (!drive_found) {
        drive_found = true;
        // A drive's first sector counts from its own link sector: link 6000 with first sector 63
        // gives 6063. The number goes up only when a drive is found, so a link without one leaves
        // no gap.
        list.partitions.push_back({5 + drives++, entry.type, link + entry.first_sector, entry.sector_count, true});
      }
    }
    if (!next) return;
    // The next link counts from the start of the extended partition, not from the current link:
    // start 1000 and first sector 5000 lead to 6000.
    link = start + next->first_sector;
  }
}

}  // namespace

bool fat_partition_type(uint8_t type) {
  constexpr std::array<uint8_t, 6> TYPES = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};
  return std::find(TYPES.begin(), TYPES.end(), type) != TYPES.end();
}

bool extended_partition_type(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

PartitionList read_partitions(const SectorStore& disk) {
  PartitionList list;
  const auto entries = entries_at(disk, 0);
  // The table flag stays false here, which sets a disk without a table apart from one whose table
  // is empty.
  if (!entries) return list;
  list.table = true;
  std::optional<PartitionEntry> extended;
  for (size_t i = 0; i < entries->size(); ++i) {
    const PartitionEntry& entry = (*entries)[i];
    if (!entry.used()) continue;
    // The number comes from the slot, so with only slots 1 and 3 used the partitions are 1 and 3.
    const int number = static_cast<int>(i) + 1;
    if (!extended_partition_type(entry.type)) {
      list.partitions.push_back({number, entry.type, entry.first_sector, entry.sector_count, false});
    } else if (!extended) {
      extended = entry;
    } else {
      list.problems.push_back("partition " + std::to_string(number) +
                              " is a second extended partition; it is left out");
    }
  }
  // Followed only after the loop, so that primary entries in slots behind the extended one still
  // come before the logical drives.
  if (extended) follow_chain(disk, extended->first_sector, extended->sector_count, list);
  return list;
}

}  // namespace rs
