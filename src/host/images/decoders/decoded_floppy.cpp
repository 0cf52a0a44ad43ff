#include "host/images/decoders/decoded_floppy.h"

#include <algorithm>

namespace rs {

bool DecodedFloppy::read(uint64_t offset, std::span<uint8_t> into) const {
  if (!contains(offset, into.size())) return false;
  if (!into.empty()) {
    const uint64_t last = (offset + into.size() - 1) / SECTOR_BYTES;
    for (uint64_t sector = offset / SECTOR_BYTES; sector <= last; ++sector) {
      if (unreadable_[sector]) return false;
    }
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
  return true;
}

}  // namespace rs
