#pragma once

#include <cstdint>

namespace rs {

// The attribute byte for a pair of colour numbers: base colours through the
// display's row of colour_map, intensity (fg & 8) and blink (bg & 128) kept;
// 255 takes that half from the current window's fill attribute.
uint8_t attribute_compose(int fg, int bg);

// Monochrome: a frame or fill pair whose two colours show alike gets the
// other one of black and white as its foreground, intensity kept.
int mono_pair_foreground(int fg, int bg);

// Monochrome: text readable on its background and on the window's.
uint8_t mono_text_attribute(uint8_t attribute, uint8_t window_fill);

// Monochrome: 0 or 7, what the window's background shows as.
uint8_t mono_window_background(uint8_t window_fill);

}  // namespace rs
