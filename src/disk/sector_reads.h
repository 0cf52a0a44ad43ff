#pragma once

#include <array>
#include <cstdint>

#include "platform/bios_disk.h"

namespace rs {

int read_partition_sector(std::array<uint8_t, SECTOR_BYTES>& buffer);
int read_boot_sector(std::array<uint8_t, SECTOR_BYTES>& buffer);

// One sector of the drive that BootSectorAddress names, at CX `cylinder_sector`
// and head `head`, with the retry rule of the boot-sector read; 1 when it is
// in the buffer.
int read_sector_on_drive(uint16_t cylinder_sector, uint8_t head, std::array<uint8_t, SECTOR_BYTES>& buffer);
// INT 13h AH=03h, one sector at CX and DX; the BIOS status, 0 when written.
uint8_t write_sector_at(uint16_t cylinder_sector, uint16_t head_drive, std::array<uint8_t, SECTOR_BYTES>& buffer);
// The sectors of a BIOS drive from its parameters (INT 13h AH=08h); 0 when
// the BIOS gives none.
uint32_t drive_sectors(uint8_t drive);

}  // namespace rs
