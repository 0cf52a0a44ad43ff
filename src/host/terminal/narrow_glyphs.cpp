#include "host/terminal/narrow_glyphs.h"

#include <array>
#include <string_view>

namespace rs {

namespace {

// Sixteen codes a row. Double and mixed frame pieces take the single piece of
// the same shape; the three shades are the checkerboard, the blocks the solid
// block. VT100 letters: j k l m corners, n cross, q horizontal, x vertical,
// t u v w tees, a checkerboard, 0 block, ` diamond, ~ bullet, f degree,
// g plus-minus, y z less and greater or equal, { pi, } pound, + , - . arrows.
constexpr std::array<std::string_view, 16> CHARACTERS = {
    " oo*`**~#o#mfdd*",  // 00
    "+,|!PS_|-.+,L--.",  // 10
    " !\"#$%&'()*+,-./", // 20
    "0123456789:;<=>?",  // 30
    "@ABCDEFGHIJKLMNO",  // 40
    "PQRSTUVWXYZ[\\]^_", // 50
    "`abcdefghijklmno",  // 60
    "pqrstuvwxyz{|}~^",  // 70
    "CueaaaaceeeiiiAA",  // 80
    "EaAooouuyOUc}YPf",  // 90
    "aiounNao?--//!<>",  // A0
    "aaaxuuukkuxkjjjk",  // B0
    "mvwtqnttmlvwtqnv",  // C0
    "vwwmmllnnjl00000",  // D0
    "aBG{SsutFOOd8fen",  // E0
    "=gzy()/~f~~*n2# ",  // F0
};

// '#' where the character above is a letter of the line-drawing set.
constexpr std::array<std::string_view, 16> LINE_DRAWING = {
    "    #  #        ",  // 00
    "##      ####  ##",  // 10
    "                ",  // 20
    "                ",  // 30
    "                ",  // 40
    "                ",  // 50
    "                ",  // 60
    "                ",  // 70
    "                ",  // 80
    "            #   ",  // 90
    "                ",  // A0
    "################",  // B0
    "################",  // C0
    "################",  // D0
    "   #            ",  // E0
    " ###    ###     ",  // F0
};

}  // namespace

NarrowGlyph narrow_glyph(uint8_t code) {
  const size_t row = code >> 4;
  const size_t col = code & 0x0F;
  return {CHARACTERS[row][col], LINE_DRAWING[row][col] == '#'};
}

}  // namespace rs
