#pragma once

#include <cstdint>

#include "platform/bios_disk.h"
#include "support/disk_sectors.h"

namespace rs::test {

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

}  // namespace rs::test
