#pragma once

#include <cstdint>

namespace rs {

// How a code-page-437 character is shown where the terminal's character set
// is not UTF-8: frames, shades, blocks and a few symbols from the terminal's
// own line-drawing set (named by its VT100 letter, which curses maps to what
// the terminal has), every other glyph as a plain ASCII character.
struct NarrowGlyph {
  char character;     // ASCII, or the line-drawing letter
  bool line_drawing;  // the character names a glyph of the line-drawing set
};

NarrowGlyph narrow_glyph(uint8_t code);

}  // namespace rs
