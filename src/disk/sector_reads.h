#pragma once

#include <array>
#include <cstdint>

#include "platform/bios_disk.h"

namespace rs {

int read_partition_sector(std::array<uint8_t, SECTOR_BYTES>& buffer);
int read_boot_sector(std::array<uint8_t, SECTOR_BYTES>& buffer);

}  // namespace rs
