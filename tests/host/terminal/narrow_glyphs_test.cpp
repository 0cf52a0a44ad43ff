#include "host/terminal/narrow_glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace rs::test {
namespace {

TEST(NarrowGlyphs, EveryCodeIsPrintableAscii) {
  for (int code = 0; code < 256; ++code) {
    const NarrowGlyph glyph = narrow_glyph(static_cast<uint8_t>(code));
    EXPECT_GE(glyph.character, 0x20) << code;
    EXPECT_LE(glyph.character, 0x7E) << code;
  }
  for (int code = 0x20; code < 0x7F; ++code) {
    const NarrowGlyph glyph = narrow_glyph(static_cast<uint8_t>(code));
    EXPECT_EQ(glyph.character, static_cast<char>(code));
    EXPECT_FALSE(glyph.line_drawing) << code;
  }
}

TEST(NarrowGlyphs, EveryFramePieceIsTheLineDrawingPieceOfItsShape) {
  struct Case {
    std::string codes;
    char piece;
  };
  const Case cases[] = {
      {"\xDA\xD5\xD6\xC9", 'l'},          // top left
      {"\xBF\xB8\xB7\xBB", 'k'},          // top right
      {"\xC0\xD4\xD3\xC8", 'm'},          // bottom left
      {"\xD9\xBE\xBD\xBC", 'j'},          // bottom right
      {"\xC4\xCD", 'q'},                  // horizontal
      {"\xB3\xBA", 'x'},                  // vertical
      {"\xC3\xC6\xC7\xCC", 't'},          // tee to the right
      {"\xB4\xB5\xB6\xB9", 'u'},          // tee to the left
      {"\xC1\xCF\xD0\xCA", 'v'},          // tee upwards
      {"\xC2\xD1\xD2\xCB", 'w'},          // tee downwards
      {"\xC5\xD8\xD7\xCE", 'n'},          // cross
      {"\xB0\xB1\xB2", 'a'},              // the shades
      {"\xDB\xDC\xDD\xDE\xDF", '0'},      // the blocks
  };
  int pieces = 0;
  for (const auto& c : cases) {
    for (const char code : c.codes) {
      const NarrowGlyph glyph = narrow_glyph(static_cast<uint8_t>(code));
      EXPECT_TRUE(glyph.line_drawing) << std::hex << (code & 0xFF);
      EXPECT_EQ(glyph.character, c.piece) << std::hex << (code & 0xFF);
      ++pieces;
    }
  }
  EXPECT_EQ(pieces, 0xDF - 0xB0 + 1) << "B0h to DFh, each once";
}

TEST(NarrowGlyphs, OtherGlyphsAreTheirNearestAsciiCharacter) {
  struct Case {
    uint8_t code;
    char character;
    bool line_drawing;
  };
  const Case cases[] = {
      {0x00, ' ', false}, {0x01, 'o', false}, {0x7F, '^', false}, {0x82, 'e', false},
      {0x8E, 'A', false}, {0xA5, 'N', false}, {0xE1, 'B', false}, {0xFB, '*', false},
      {0xFF, ' ', false}, {0x04, '`', true},  {0xF8, 'f', true},  {0xF1, 'g', true},
      {0x1A, '+', true},  {0x18, '-', true},  {0x9C, '}', true},  {0xE3, '{', true},
  };
  for (const auto& c : cases) {
    const NarrowGlyph glyph = narrow_glyph(c.code);
    EXPECT_EQ(glyph.character, c.character) << std::hex << int{c.code};
    EXPECT_EQ(glyph.line_drawing, c.line_drawing) << std::hex << int{c.code};
  }
}

}  // namespace
}  // namespace rs::test
