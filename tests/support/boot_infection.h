#pragma once

#include <array>
#include <cstdint>

#include "platform/bios_disk.h"

namespace rs::test {

using Sector = std::array<uint8_t, SECTOR_BYTES>;

// A disk's logical sector as cylinder, head and sector of its geometry.
struct Chs {
  uint16_t cylinder = 0;
  uint8_t head = 0;
  uint8_t sector = 0;  // from 1
};
Chs chs_of(uint32_t lba, const DiskGeometry& geometry);
uint32_t lba_of(const Chs& chs, const DiskGeometry& geometry);
// CX of a BIOS read of that sector.
uint16_t cx_of(const Chs& chs);

// Where each boot virus of the table keeps the clean sector on a disk of this
// geometry: the fixed place of rows 3, 4 and 5; for the rows that note the
// place in the infected sector, `chosen`.
uint32_t clean_copy_lba(int row, const DiskGeometry& geometry, bool hard_disk, uint32_t chosen);

// An inert stand-in for an infected sector: the clean one with row `row`'s
// eight signature bytes at their offset and, for rows 0, 1, 2 and 6, the
// place `chosen` noted where that virus notes it (for rows 0, 2 and 6 under
// the sectors a track, heads and hidden sectors of `boot`, the boot sector
// the place is worked out from).
Sector infected_sector(const Sector& clean, int row, const DiskGeometry& geometry, uint32_t chosen,
                       const Sector& boot);

// A clean floppy boot sector of this geometry: a BPB with 512-byte sectors,
// one reserved sector, two FATs, the boot mark, and code of no virus.
Sector floppy_boot_sector(const DiskGeometry& geometry);

}  // namespace rs::test
