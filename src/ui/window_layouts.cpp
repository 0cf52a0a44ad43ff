/*
 * Opens windows from layout rows: a name picks its row, and the row's numbers and colours go
 * unchanged to the general window_open. The fill alone depends on the display, so screen_init must
 * have run before.
 */
#include "ui/window_layouts.h"

#include "ui/screen.h"

namespace rs {

namespace {
constexpr uint8_t BLANK = ' ';
constexpr uint8_t LIGHT_SHADE = 0xB0;

uint8_t fill_character(WindowFill fill) {
  if (fill == FILL_SHADE_ON_MONO && !ui_state().screen.colour) return LIGHT_SHADE;
  return BLANK;
}
}  // namespace

int window_open(const WindowLayout& layout, std::string_view title) {
  return window_open(layout.col, layout.row, layout.width, layout.height, title,
                     fill_character(layout.fill), layout.style, layout.frame.fg, layout.frame.bg,
                     layout.interior.fg, layout.interior.bg, layout.title.fg, layout.title.bg);
}

int window_open(WindowName name, std::string_view title) { return window_open(window_layout(name), title); }

}  // namespace rs
