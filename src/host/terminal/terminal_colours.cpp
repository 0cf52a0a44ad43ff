#include "host/terminal/terminal_colours.h"

namespace rs {

const std::array<Rgb, 16> VGA_PALETTE = {{
    {0x00, 0x00, 0x00},  // black
    {0x00, 0x00, 0xAA},  // blue
    {0x00, 0xAA, 0x00},  // green
    {0x00, 0xAA, 0xAA},  // cyan
    {0xAA, 0x00, 0x00},  // red
    {0xAA, 0x00, 0xAA},  // magenta
    {0xAA, 0x55, 0x00},  // brown
    {0xAA, 0xAA, 0xAA},  // white (light grey)
    {0x55, 0x55, 0x55},  // dark grey
    {0x55, 0x55, 0xFF},  // light blue
    {0x55, 0xFF, 0x55},  // light green
    {0x55, 0xFF, 0xFF},  // light cyan
    {0xFF, 0x55, 0x55},  // light red
    {0xFF, 0x55, 0xFF},  // light magenta
    {0xFF, 0xFF, 0x55},  // yellow
    {0xFF, 0xFF, 0xFF},  // bright white
}};

namespace {

// DOS numbers its colours blue-green-red from bit 0; ANSI red-green-blue.
constexpr std::array<int, 8> ANSI_OF_DOS = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int PAIRS_FOR_16_FOREGROUNDS = 16 * 8 + 1;  // every fg/bg pair, and pair 0
constexpr int PAIRS_FOR_8_FOREGROUNDS = 8 * 8;  // one short: a rare pair then takes the default
constexpr int DIRECT_COLOURS = 1 << 24;

constexpr std::array<int, 6> XTERM_CUBE_LEVELS = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

Rgb xterm256_colour(int index) {
  if (index >= 232) {
    const auto grey = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const int n = index - 16;
  return {static_cast<uint8_t>(XTERM_CUBE_LEVELS[n / 36]),
          static_cast<uint8_t>(XTERM_CUBE_LEVELS[(n / 6) % 6]),
          static_cast<uint8_t>(XTERM_CUBE_LEVELS[n % 6])};
}

int distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int luminance(Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

int rgb_number(Rgb c) { return (c.r << 16) | (c.g << 8) | c.b; }

// The monochrome adapter shows an attribute as one of a few looks; this gives
// the colour attribute that looks the same, and whether it is underlined.
uint8_t mono_as_colour(uint8_t attribute, bool& underline) {
  const auto kept = static_cast<uint8_t>(attribute & 0x88);  // blink and intensity
  underline = false;
  switch (attribute & 0x77) {
    case 0x00:
      return static_cast<uint8_t>(attribute & 0x80);  // invisible
    case 0x70:
      return static_cast<uint8_t>(0x70 | kept);  // reverse
    default:
      underline = (attribute & 0x07) == 0x01;
      return static_cast<uint8_t>(0x07 | kept);
  }
}

int terminal_colour(int dos_colour, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::direct:
      return rgb_number(VGA_PALETTE[dos_colour]);
    case ColourDepth::vga_palette:
      return VGA_PALETTE_BASE + dos_colour;
    case ColourDepth::xterm256:
      return nearest_xterm256(VGA_PALETTE[dos_colour]);
    case ColourDepth::ansi16:
      return ANSI_OF_DOS[dos_colour & 7] + (dos_colour & 8);
    case ColourDepth::ansi8:
      return ANSI_OF_DOS[dos_colour & 7];
    case ColourDepth::none:
      break;
  }
  return -1;
}

}  // namespace

ColourDepth choose_colour_depth(int colours, int colour_pairs, bool can_change_colour,
                                bool direct_rgb) {
  if (colour_pairs >= PAIRS_FOR_16_FOREGROUNDS) {
    if (direct_rgb && colours >= DIRECT_COLOURS) return ColourDepth::direct;
    if (colours >= 256 && can_change_colour) return ColourDepth::vga_palette;
    if (colours >= 256) return ColourDepth::xterm256;
    if (colours >= 16) return ColourDepth::ansi16;
  }
  if (colours >= 8 && colour_pairs >= PAIRS_FOR_8_FOREGROUNDS) return ColourDepth::ansi8;
  return ColourDepth::none;
}

int nearest_xterm256(Rgb colour) {
  int best = 16;
  int best_distance = distance(colour, xterm256_colour(16));
  for (int index = 17; index < 256; ++index) {
    const int d = distance(colour, xterm256_colour(index));
    if (d < best_distance) {
      best = index;
      best_distance = d;
    }
  }
  return best;
}

CellLook cell_look(uint8_t attribute, ColourDepth depth, bool mono_adapter) {
  CellLook look;
  if (mono_adapter) attribute = mono_as_colour(attribute, look.underline);
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  look.blink = (attribute & 0x80) != 0;
  if (depth == ColourDepth::none) {
    look.bold = (fg & 8) != 0;
    look.reverse = luminance(VGA_PALETTE[bg]) > luminance(VGA_PALETTE[fg]);
    return look;
  }
  look.fg = terminal_colour(fg, depth);
  look.bg = terminal_colour(bg, depth);
  look.bold = depth == ColourDepth::ansi8 && (fg & 8) != 0;
  return look;
}

}  // namespace rs
