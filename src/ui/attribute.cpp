#include "ui/attribute.h"

#include "ui/screen.h"

namespace rs {

namespace {

// What colour 255 takes when no window is open: a cleared screen's grey on black.
constexpr uint8_t NO_WINDOW_FILL = 0x07;

uint8_t window_fill() {
  const Window* window = current_window();
  return window ? window->fill_attr : NO_WINDOW_FILL;
}

// The foreground for a background that shows as `shown` (0 or 7): black on
// white, white on black, the intensity bit of fg kept.
int contrasting_foreground(int fg, uint8_t shown) { return shown == 7 ? (fg & 8) : ((fg & 8) | 7); }

}  // namespace

uint8_t attribute_compose(int fg, int bg) {
  const auto& map = colour_map[ui_state().screen.colour ? 1 : 0];
  const int fill = window_fill();
  const int high = bg == 255 ? (fill & 0xF0) : ((map[bg & 7] << 4) | (bg & 128));
  const int low = fg == 255 ? (fill & 0x0F) : (map[fg & 7] | (fg & 8));
  return static_cast<uint8_t>(high | low);
}

int mono_pair_foreground(int fg, int bg) {
  const uint8_t shown = colour_map[0][fg & 7];
  if (shown != colour_map[0][bg & 7]) return fg;
  return contrasting_foreground(fg, shown);
}

uint8_t mono_text_attribute(uint8_t attribute, uint8_t window_fill_attr) {
  int fg = attribute & 0x0F;
  const int bg = attribute >> 4;
  if ((fg & 7) == 0) fg = 0;
  if ((bg & 7) == (fg & 7)) fg = fg == 7 ? 0 : ((fg & 8) | 7);
  if ((bg & 7) != mono_window_background(window_fill_attr)) fg = (bg & 7) == 7 ? 0 : ((fg & 8) | 7);
  return static_cast<uint8_t>(bg * 16 + fg);
}

uint8_t mono_window_background(uint8_t window_fill_attr) {
  return colour_map[0][(window_fill_attr >> 4) & 7];
}

}  // namespace rs
