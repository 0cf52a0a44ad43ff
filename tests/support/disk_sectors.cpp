#include "support/disk_sectors.h"

#include <algorithm>
#include <vector>

#include "support/test_bytes.h"

namespace rs::test {

namespace {

void put_word(Sector& sector, size_t offset, uint16_t value) {
  sector[offset] = static_cast<uint8_t>(value & 0xFF);
  sector[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

Chs chs_of(uint32_t lba, const DiskGeometry& g) {
  const uint32_t track = lba / g.sectors_per_track;
  return {static_cast<uint16_t>(track / g.heads), static_cast<uint8_t>(track % g.heads),
          static_cast<uint8_t>(lba % g.sectors_per_track + 1)};
}

uint32_t lba_of(const Chs& chs, const DiskGeometry& g) {
  return (static_cast<uint32_t>(chs.cylinder) * g.heads + chs.head) * g.sectors_per_track + chs.sector - 1;
}

uint16_t cx_of(const Chs& chs) {
  return static_cast<uint16_t>(((chs.cylinder & 0xFF) << 8) | ((chs.cylinder >> 2) & 0xC0) | chs.sector);
}

Sector floppy_boot_sector(const DiskGeometry& g) {
  Sector sector{};
  const std::vector<uint8_t> code = pattern_bytes(SECTOR_BYTES, 0xB007);
  std::ranges::copy(code, sector.begin());
  const uint8_t start[] = {0xEB, 0x3C, 0x90, 'R', 'E', 'T', 'R', 'O', '1', '.', '0'};
  std::ranges::copy(start, sector.begin());
  put_word(sector, 0x0B, SECTOR_BYTES);
  sector[0x0D] = 1;
  put_word(sector, 0x0E, 1);
  sector[0x10] = 2;
  put_word(sector, 0x11, 224);
  put_word(sector, 0x13, static_cast<uint16_t>(g.total_sectors()));
  sector[0x15] = 0xF0;
  put_word(sector, 0x16, 9);
  put_word(sector, 0x18, g.sectors_per_track);
  put_word(sector, 0x1A, g.heads);
  std::fill(sector.begin() + 0x1C, sector.begin() + 0x24, 0);
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return sector;
}

}  // namespace rs::test
