#pragma once

#include <cstdint>
#include <span>

#include "platform/bios_disk.h"

namespace rs {

// Where the disk of an image keeps the copy of a sector before the program
// overwrites it: on the host, a new file beside the image or in a folder the
// user names.
class SectorKeeper {
 public:
  virtual ~SectorKeeper() = default;
  // Keeps the bytes somewhere no earlier copy is lost; false when it could not.
  [[nodiscard]] virtual bool keep(std::span<const uint8_t, SECTOR_BYTES> sector) = 0;
};

}  // namespace rs
