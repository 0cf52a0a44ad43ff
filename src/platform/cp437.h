#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rs {

// The IBM PC character set as UTF-8, one entry per code: the glyphs the
// display shows for 01h-1Fh and 7Fh included, 00h shown as a blank.
extern const std::array<std::string_view, 256> CP437_UTF8;

// Unicode code point of a code-page-437 character.
char32_t cp437_to_unicode(uint8_t code);

// The code-page-437 character for a Unicode code point, if it has one.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

}  // namespace rs
