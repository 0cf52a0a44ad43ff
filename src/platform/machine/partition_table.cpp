#include "platform/machine/partition_table.h"

#include <algorithm>

namespace rs {

namespace {

uint32_t dword_at(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

PartitionEntry entry_from(std::span<const uint8_t> e) {
  PartitionEntry entry;
  entry.boot_flag = e[0];
  entry.first = chs_from_bytes(e[1], e[2], e[3]);
  entry.type = e[4];
  entry.last = chs_from_bytes(e[5], e[6], e[7]);
  entry.first_sector = dword_at(e, 8);
  entry.sector_count = dword_at(e, 12);
  return entry;
}

}  // namespace

ChsAddress chs_from_bytes(uint8_t head, uint8_t sector_and_cylinder_high, uint8_t cylinder_low) {
  return {static_cast<uint16_t>(((sector_and_cylinder_high & 0xC0) << 2) | cylinder_low), head,
          static_cast<uint8_t>(sector_and_cylinder_high & 0x3F)};
}

std::optional<std::array<PartitionEntry, 4>> partition_entries(std::span<const uint8_t, SECTOR_BYTES> sector) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return std::nullopt;
  std::array<PartitionEntry, 4> entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i] = entry_from(sector.subspan(PARTITION_TABLE_OFFSET + i * PARTITION_ENTRY_BYTES, PARTITION_ENTRY_BYTES));
  }
  return entries;
}

bool plausible_partition_table(std::span<const uint8_t, SECTOR_BYTES> sector, uint64_t disk_bytes) {
  const auto entries = partition_entries(sector);
  if (!entries) return false;
  bool placed = false;
  for (const PartitionEntry& entry : *entries) {
    if (!entry.used()) continue;
    if (entry.boot_flag != 0x00 && entry.boot_flag != 0x80) return false;
    placed = placed || (entry.first_sector != 0 && static_cast<uint64_t>(entry.first_sector) * SECTOR_BYTES < disk_bytes);
  }
  return placed;
}

}  // namespace rs
