#pragma once

#include <array>
#include <cstdint>

#include "platform/bios_disk.h"
#include "platform/memory.h"

namespace rs {

struct BootSectorAddress {
  uint16_t cylinder_sector = 1;  // as CX
  uint16_t head_drive = 0;       // as DX
};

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
};

DiskState& disk_state();

char choose_drive(char letter, char colon);
int drive_code(int dos_drive);
int read_partition_sector(std::array<uint8_t, SECTOR_BYTES>& buffer);
int read_boot_sector(std::array<uint8_t, SECTOR_BYTES>& buffer);
void disk_reset();
int current_drive();
void install_critical_error_handler();
void critical_error_handler(uint16_t di);
uint16_t key_poll();
void monitor_suspend();
void monitor_restore();

}  // namespace rs
