#include "platform/fat/fat_long_name.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/cp437.h"

namespace rs {

namespace {

constexpr uint8_t LAST_PIECE = 0x40;
constexpr uint8_t PIECE_NUMBER = 0x1F;
constexpr size_t MOST_PIECES = 20;  // 255 characters
constexpr size_t CHECKSUM_AT = 13;
// Where the 13 characters of a piece lie in its entry.
constexpr std::array<size_t, 13> CHARACTER_AT = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr size_t CASE_AT = 12;
constexpr uint8_t BASE_LOWER = 0x08;
constexpr uint8_t EXTENSION_LOWER = 0x10;

// The checksum of an 8.3 name as its entry stores it, which each piece of
// its long name carries.
uint8_t short_name_checksum(const FatEntry& entry) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry.bytes[i]);
  return sum;
}

void put_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8_of(const std::vector<uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      put_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      put_utf8(out, REPLACEMENT);
    } else {
      put_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace

std::string fat_long_name(const FatDirectory& directory, size_t index) {
  const FatEntry entry = directory.entry(index);
  const uint8_t checksum = short_name_checksum(entry);
  std::vector<uint16_t> units;
  for (size_t number = 1; number <= MOST_PIECES && number <= index; ++number) {
    const FatEntry piece = directory.entry(index - number);
    if (piece.attributes() != ATTR_LONG_NAME || piece.first_byte() == ENTRY_DELETED ||
        (piece.first_byte() & PIECE_NUMBER) != number || piece.bytes[CHECKSUM_AT] != checksum) {
      return {};
    }
    for (const size_t at : CHARACTER_AT) {
      const auto unit = static_cast<uint16_t>(piece.bytes[at] | (piece.bytes[at + 1] << 8));
      if (unit == 0x0000) return utf8_of(units);
      units.push_back(unit);
    }
    if (piece.first_byte() & LAST_PIECE) return utf8_of(units);
  }
  return {};
}

std::string fat_own_name(const FatDirectory& directory, size_t index) {
  std::string name = fat_long_name(directory, index);
  if (!name.empty()) return name;
  const FatEntry entry = directory.entry(index);
  const uint8_t lower = entry.bytes[CASE_AT];
  bool extension = false;
  for (char c : entry.name()) {
    extension = extension || c == '.';
    if ((lower & (extension ? EXTENSION_LOWER : BASE_LOWER)) && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    name += CP437_UTF8[static_cast<uint8_t>(c)];
  }
  return name;
}

}  // namespace rs
