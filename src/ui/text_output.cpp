#include <string>

#include "platform/pc.h"
#include "ui/attribute.h"
#include "ui/screen.h"
#include "ui/text_buffer.h"

namespace rs {

namespace {

constexpr int NO_HIGHLIGHT = 255;

// Moves the write position to the first interior cell of the next row; on the
// last interior row (or below it) the interior scrolls up instead and the
// position stays on its row.
void line_break(const Window& window, int& col, int& row) {
  col = window.left + 1;
  if (row - window.top < window.height - 2) {
    ++row;
  } else {
    window_scroll_up(1, window.fill_attr);
  }
}

uint8_t text_attribute(int fg, int bg, const Window& window) {
  const uint8_t attribute = attribute_compose(fg, bg);
  return ui_state().screen.colour ? attribute : mono_text_attribute(attribute, window.fill_attr);
}

uint8_t highlighted(uint8_t attribute, int highlight_colour) {
  if (!ui_state().screen.colour) return static_cast<uint8_t>(attribute | 8);
  return static_cast<uint8_t>((attribute & 0xF0) | highlight_colour);
}

}  // namespace

// With no window open there is no interior to wrap, scroll or keep a text
// cursor in: every drawing and positioning call then does nothing.
void draw_text_at(int col, int row, std::string_view text, int fg, int bg, int highlight,
                  int highlight_colour) {
  Window* window = current_window();
  if (!window) return;
  const uint8_t attribute = text_attribute(fg, bg, *window);
  const uint8_t first_attribute =
      highlight == 0 ? highlighted(attribute, highlight_colour) : attribute;
  // Texts are zero-terminated: a NUL ends the text.
  text = text.substr(0, text.find('\0'));
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == '\n') {
      line_break(*window, col, row);
      continue;
    }
    if (col - window->left >= window->width - 1) line_break(*window, col, row);
    cell_write(col, row, Cell{c, i == 0 ? first_attribute : attribute});
    ++col;
  }
  window->cursor_col = static_cast<int16_t>(col - window->left - 1);
  window->cursor_row = static_cast<int16_t>(row - window->top - 1);
}

// Interior coordinates wrap at the window's size minus one; % keeps the sign
// of the dividend, so a negative coordinate reaches onto the frame and beyond.
void window_put_text(int col, int row, std::string_view text, int fg, int bg) {
  const Window* window = current_window();
  if (!window) return;
  draw_text_at(col % (window->width - 1) + window->left + 1,
               row % (window->height - 1) + window->top + 1, text, fg, bg, NO_HIGHLIGHT, 0);
}

void window_goto(int col, int row) {
  Window* window = current_window();
  if (!window) return;
  window->cursor_col = static_cast<int16_t>(col);
  window->cursor_row = static_cast<int16_t>(row);
  pc().video.set_cursor(static_cast<uint8_t>(row % (window->height - 1) + window->top + 1),
                        static_cast<uint8_t>(col % (window->width - 1) + window->left + 1));
}

// A text longer than the 90-byte format buffer holds is cut to its 89
// characters. A line end it ends with takes the last of them, so that what
// follows still starts on a line of its own.
std::string window_text(std::string_view format, std::span<const FormatArg> args) {
  constexpr size_t HELD = WINDOW_FORMAT_BYTES - 1;
  std::string text = format_text(format, args, HELD + 1);
  if (text.size() <= HELD) return text;
  const bool line_end = format_text(format, args, std::string::npos).ends_with('\n');
  text.resize(HELD);
  if (line_end) text.back() = '\n';
  return text;
}

void window_printf_color_args(int fg, int bg, std::string_view format,
                              std::span<const FormatArg> args) {
  const Window* window = current_window();
  if (!window) return;
  window_put_text(window->cursor_col, window->cursor_row, window_text(format, args), fg, bg);
}

void window_printf_args(std::string_view format, std::span<const FormatArg> args) {
  window_printf_color_args(255, 255, format, args);
}

}  // namespace rs
