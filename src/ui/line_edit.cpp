#include "ui/screen.h"

namespace rs {

namespace {
constexpr uint8_t KEY_CHAR_ENTER = 13;
constexpr uint8_t KEY_CHAR_BACKSPACE = 8;
}  // namespace

void read_line_at(int col, int row, std::span<char> buffer) {
  Window* window = current_window();
  // With no window there is nowhere to echo: the line is empty at once.
  if (!window) {
    if (!buffer.empty()) buffer[0] = '\0';
    return;
  }
  const bool was_visible = ui_state().screen.cursor_visible;
  cursor_show();
  // The last byte of the buffer is the terminator's. A full buffer keeps
  // nothing more: further characters are neither kept nor shown, while
  // Backspace and Enter still work.
  const size_t capacity = buffer.empty() ? 0 : buffer.size() - 1;
  size_t stored = 0;
  for (;;) {
    window_goto(col, row);
    const uint8_t key = read_key();
    if (key == KEY_CHAR_ENTER) {
      if (!buffer.empty()) buffer[stored] = '\0';
      window->cursor_col = static_cast<int16_t>(col);
      window->cursor_row = static_cast<int16_t>(row);
      if (!was_visible) cursor_hide();
      return;
    }
    if (key == KEY_CHAR_BACKSPACE) {
      if (stored == 0) continue;
      // The character stays on the screen until the next one overwrites it.
      --stored;
      if (col > 0) {
        --col;
      } else {
        --row;
        col = window->width - 3;
      }
      continue;
    }
    if (stored == capacity) continue;
    if (col < window->width - 2) {
      ++col;
    } else {
      col = 1;
      if (row < window->height - 3) ++row;
    }
    window_printf("%c", static_cast<char>(key));
    buffer[stored++] = static_cast<char>(key);
  }
}

void window_read_line(std::span<char> buffer) {
  const Window* window = current_window();
  read_line_at(window ? window->cursor_col : 0, window ? window->cursor_row : 0, buffer);
}

}  // namespace rs
