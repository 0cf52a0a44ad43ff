#pragma once

#include <array>
#include <cstdint>

#include "common/boot_sector_address.h"
#include "platform/bios_disk.h"
#include "platform/memory.h"

namespace rs {

struct MonitorSuspension {
  bool suspended = false;
  FarPointer block;
  std::array<uint8_t, BiosDisk::MONITOR_BLOCK_BYTES> copy{};
};

struct DiskState {
  BootSectorAddress boot_address;
  std::array<uint8_t, SECTOR_BYTES> partition_buffer{};
  std::array<uint8_t, SECTOR_BYTES> boot_buffer{};
  DiskRequest disk_request;
  int16_t critical_error_code = -1;
  // Drive-byte flips made without asking since the current read began.
  int silent_flips = 0;
  MonitorSuspension monitor;
  // The letter the last drive choice took, and whether it refused that drive.
  char chosen_drive = 0;
  bool drive_refused = false;
};

DiskState& disk_state();

}  // namespace rs
