#pragma once

#include <cstddef>
#include <cstdint>

namespace rs {

// The offset that centres `length` cells in `space` cells. The difference is
// an unsigned 16-bit number halved by a shift, so a text longer than the space
// gets a large offset, never a negative one.
inline int centre_offset(int space, size_t length) {
  return static_cast<uint16_t>(space - static_cast<int>(length)) >> 1;
}

}  // namespace rs
