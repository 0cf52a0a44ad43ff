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

// A clean floppy boot sector of this geometry: a BPB with 512-byte sectors,
// one reserved sector, two FATs, the boot mark, and code of no virus.
Sector floppy_boot_sector(const DiskGeometry& geometry);

}  // namespace rs::test
