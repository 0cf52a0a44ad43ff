/*
 * Translates between code page 437 and Unicode from a single table of UTF-8 strings. Going to
 * Unicode, a code indexes the table and its string is decoded. Going back, a list of the same 256
 * pairs, sorted by code point, is searched by halves.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <utility>

namespace rs {

// The position is the code, so the order must not change. The last entry is written as an escape
// because a no-break space looks like the blank at 20h.
const std::array<std::string_view, 256> CP437_UTF8 = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 00
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  // 20
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",  // 30
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",  // 40
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_", // 50
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",  // 60
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",  // 70
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // F0
};

namespace {

// Expects exactly one well-formed character of 1 to 4 bytes and checks nothing. "é" is C3h A9h:
// (03h << 6) | 29h = E9h.
char32_t decode_utf8(std::string_view s) {
  // Without the step through unsigned char, bytes from 80h up could be sign-extended.
  auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (s.size() == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

struct ReverseTable {
  std::array<std::pair<char32_t, uint8_t>, 256> pairs{};
  ReverseTable() {
    for (int c = 0; c < 256; ++c) pairs[c] = {decode_utf8(CP437_UTF8[c]), static_cast<uint8_t>(c)};
    // 00h and 20h both show as a blank; the blank must give 20h back.
    pairs[0].first = 0;
    // Pairs sort by code point first, as the search in unicode_to_cp437() needs.
    std::sort(pairs.begin(), pairs.end());
  }
};

// Built on the first call and shared by later ones.
const ReverseTable& reverse_table() {
  static const ReverseTable table;
  return table;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t code) {
  // The table shows 00h as a blank, so it is answered apart to keep it distinct from 20h.
  return code == 0 ? U'\0' : decode_utf8(CP437_UTF8[code]);
}

std::optional<uint8_t> unicode_to_cp437(char32_t code_point) {
  const auto& pairs = reverse_table().pairs;
  // Paired with 0, the lowest code, the bound falls on the first pair that has this code point.
  auto it = std::lower_bound(pairs.begin(), pairs.end(), std::pair<char32_t, uint8_t>{code_point, 0});
  if (it == pairs.end() || it->first != code_point) return std::nullopt;
  return it->second;
}

}  // namespace rs
