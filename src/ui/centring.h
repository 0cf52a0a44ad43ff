#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rs {

// The offset that centres `length` cells in `space` cells. The difference is
// an unsigned 16-bit number halved by a shift, so a text longer than the space
// gets a large offset, never a negative one.
inline int centre_offset(int space, size_t length) {
  return static_cast<uint16_t>(space - static_cast<int>(length)) >> 1;
}

// Puts a text on an interior row of the current window, centred for a window
// of this width, in the window's colours.
void put_centred(int width, int row, std::string_view text);

}  // namespace rs
