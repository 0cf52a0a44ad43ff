#pragma once

#include <array>
#include <cstdint>

#include "platform/bios_disk.h"
#include "platform/services/container_reader.h"

namespace rs {

// The sectors of the drive as the boot test first read them, before a
// restore could change them.
struct DriveSectors {
  bool read = false;
  uint8_t bios_drive = 0;
  bool hard_disk = false;
  std::array<uint8_t, SECTOR_BYTES> partition{};
  std::array<uint8_t, SECTOR_BYTES> boot{};
};

// The sector buffers as they stand; `read` says whether the boot sector
// could be read.
DriveSectors drive_sectors_now(bool read);

// The boot test of other signature engines, after the table's: the drive's
// partition sector (of a hard disk) and its boot sector.
void engine_test_drive_sectors(char letter, const DriveSectors& sectors);

// The same for a sector of a disk image the walk met: `where` names it as its
// result line does, `image` is the image file's DOS path.
void engine_test_found_sector(const char* where, const char* image, const ContainerSector& sector);

}  // namespace rs
