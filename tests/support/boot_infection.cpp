#include "support/boot_infection.h"

#include <algorithm>

#include "disk/boot_viruses.h"

namespace rs::test {

namespace {

void put_word(Sector& sector, size_t offset, uint16_t value) {
  sector[offset] = static_cast<uint8_t>(value & 0xFF);
  sector[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

uint32_t clean_copy_lba(int row, const DiskGeometry& g, bool hard_disk, uint32_t chosen) {
  switch (row) {
    case 3:
      return hard_disk ? lba_of({0, 0, 7}, g) : lba_of({0, 1, 3}, g);
    case 4:
      return lba_of({39, 0, 8}, g);
    case 5:
      return lba_of({40, 0, 33}, g);
    default:
      return chosen;
  }
}

Sector infected_sector(const Sector& clean, int row, const DiskGeometry& g, uint32_t chosen, const Sector& boot) {
  Sector sector = clean;
  const BootVirusEntry& entry = boot_virus_table.at(static_cast<size_t>(row));
  std::ranges::copy(entry.signature, sector.begin() + entry.offset);
  const auto hidden = static_cast<int8_t>(boot[0x1C]);
  switch (row) {
    case 0:
      put_word(sector, 0x1F9, static_cast<uint16_t>(chosen - hidden - 1));
      break;
    case 1: {
      const Chs chs = chs_of(chosen, g);
      sector[6] = chs.head;
      put_word(sector, 7, cx_of(chs));
      break;
    }
    case 2:
      put_word(sector, 0x1F7, static_cast<uint16_t>(chosen - hidden - 1));
      break;
    case 6:
      put_word(sector, 0x40, static_cast<uint16_t>(chosen));
      break;
    default:
      break;
  }
  return sector;
}

}  // namespace rs::test
