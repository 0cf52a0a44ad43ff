#pragma once

#include <array>
#include <cstdint>

namespace rs {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The 16 colours of the VGA text modes, by DOS colour number.
extern const std::array<Rgb, 16> VGA_PALETTE;

// What the terminal can show, best first.
enum class ColourDepth {
  direct,       // colour numbers are 24-bit RGB values
  vga_palette,  // 256 colours whose palette may be set: the VGA colours exactly
  xterm256,     // the fixed 256-colour palette: the nearest of its cube and grey ramp
  ansi16,       // the 16 ANSI colours, bright ones included
  ansi8,        // 8 ANSI colours; bright foregrounds are bold
  none,         // no colour: bold, reverse video
};

ColourDepth choose_colour_depth(int colours, int colour_pairs, bool can_change_colour,
                                bool direct_rgb);

// Where the exact VGA colours are put when the terminal lets its palette be set.
inline constexpr int VGA_PALETTE_BASE = 16;

// How one attribute byte of the text buffer looks on the terminal. Colour
// numbers are the terminal's; -1 is the terminal's own default (depth none).
struct CellLook {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// mono_adapter: the text buffer is the monochrome adapter's (mode 7), whose
// attributes mean normal, bright, underlined, reverse or invisible.
CellLook cell_look(uint8_t attribute, ColourDepth depth, bool mono_adapter);

// The nearest entry (16 to 255) of the standard xterm 256-colour palette.
int nearest_xterm256(Rgb colour);

}  // namespace rs
