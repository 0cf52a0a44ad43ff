#pragma once

#include <cstdint>

namespace rs {

// Where the boot sector of the chosen drive is read from, as the CX and DX of
// the BIOS read.
struct BootSectorAddress {
  uint16_t cylinder_sector = 1;  // as CX
  uint16_t head_drive = 0;       // as DX
};

}  // namespace rs
