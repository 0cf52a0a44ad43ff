/*
 * Keeps a stack of overlapping text windows by saving the cells a window covers when it opens and
 * writing them back when it closes. left and top are screen cells from 0, and width and height
 * include the frame. Each save buffer holds the screen as it was just before its window was drawn,
 * so windows come off in reverse order, topmost first. Captions and scrolling act on the topmost
 * window.
 */
#include "ui/screen.h"

#include <new>
#include <string>

#include "platform/pc.h"
#include "ui/attribute.h"
#include "ui/centring.h"
#include "ui/text_buffer.h"

namespace rs {

namespace {

constexpr size_t CAPTION_MAX_CHARS = 71;
constexpr int NO_HIGHLIGHT = 255;

// The order is that of the columns in frame_chars, which window_cell indexes with these values;
// change both together.
enum FramePiece { TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT, VERTICAL, HORIZONTAL };

// Two bytes a cell, row by row: in a window 54 cells wide, column 3 of row 2 sits at (2 x 54 + 3)
// x 2 = 222.
size_t saved_index(const Window& window, int col, int row) {
  return (static_cast<size_t>(row * window.width) + static_cast<size_t>(col)) * 2;
}

// saved must already hold width x height x 2 bytes. Cells outside the page are stored as blanks,
// and window_restore's writes to them are dropped.
void window_save(Window& window) {
  for (int row = 0; row < window.height; ++row) {
    for (int col = 0; col < window.width; ++col) {
      const Cell cell = cell_read(window.left + col, window.top + row);
      const size_t at = saved_index(window, col, row);
      window.saved[at] = cell.character;
      window.saved[at + 1] = cell.attribute;
    }
  }
}

void window_restore(const Window& window) {
  for (int row = 0; row < window.height; ++row) {
    for (int col = 0; col < window.width; ++col) {
      const size_t at = saved_index(window, col, row);
      cell_write(window.left + col, window.top + row, Cell{window.saved[at], window.saved[at + 1]});
    }
  }
}

// The cell of the frame or interior at (col, row), counted from the corner.
Cell window_cell(const Window& window, int col, int row, uint8_t fill) {
  const auto& chars = frame_chars[window.frame_style];
  const bool first_row = row == 0;
  const bool last_row = row == window.height - 1;
  const bool first_col = col == 0;
  const bool last_col = col == window.width - 1;
  // The top and bottom rows are decided first, so a corner is not taken for a vertical piece; a 2
  // x 2 window is just its four corners.
  if (first_row || last_row) {
    const FramePiece piece = first_col  ? (first_row ? TOP_LEFT : BOTTOM_LEFT)
                             : last_col ? (first_row ? TOP_RIGHT : BOTTOM_RIGHT)
                                        : HORIZONTAL;
    return Cell{chars[piece], window.frame_attr};
  }
  if (first_col || last_col) return Cell{chars[VERTICAL], window.frame_attr};
  return Cell{fill, window.fill_attr};
}

void window_draw(const Window& window, uint8_t fill) {
  for (int row = 0; row < window.height; ++row) {
    for (int col = 0; col < window.width; ++col) {
      cell_write(window.left + col, window.top + row, window_cell(window, col, row, fill));
    }
  }
}

}  // namespace

// Returns 0 when the window is open and 1 when it is refused. col and row count from 1 and name
// the frame's corner; width and height are the interior. At 14, 12 with 52 x 3 the window gets
// left 13, top 11, 54 x 5 cells and a save buffer of 540 bytes.
int window_open(int col, int row, int width, int height, std::string_view title, uint8_t fill,
                int style, int frame_fg, int frame_bg, int fill_fg, int fill_bg, int title_fg,
                int title_bg) {
  UiState& ui = ui_state();
  // The stack has ten places; an eleventh window is refused like one whose
  // save buffer cannot be had: nothing drawn, the stack unchanged.
  if (ui.window_count >= WINDOW_STACK_SIZE) return 1;
  const auto full_width = static_cast<int16_t>(width + 2);
  const auto full_height = static_cast<int16_t>(height + 2);
  // A frame needs two cells each way; anything smaller is refused the same way.
  if (full_width < 2 || full_height < 2) return 1;
  const size_t cells = static_cast<size_t>(full_width) * static_cast<size_t>(full_height);
  std::unique_ptr<uint8_t[]> saved(new (std::nothrow) uint8_t[cells * 2]);
  if (!saved) return 1;

  if (!ui.screen.colour) {
    frame_fg = mono_pair_foreground(frame_fg, frame_bg);
    fill_fg = mono_pair_foreground(fill_fg, fill_bg);
  }
  const uint8_t frame_attr = attribute_compose(frame_fg, frame_bg);
  const uint8_t fill_attr = attribute_compose(fill_fg, fill_bg);

  Window& window = ui.window_stack[ui.window_count];
  window.fill_attr = fill_attr;
  // Only styles 0 to 3 exist; any other number draws the single frame.
  window.frame_style =
      style >= 0 && style < static_cast<int>(frame_chars.size()) ? static_cast<uint8_t>(style) : 0;
  window.frame_attr = frame_attr;
  window.saved = std::move(saved);
  window.left = static_cast<int16_t>(col - 1);
  window.top = static_cast<int16_t>(row - 1);
  window.width = full_width;
  window.height = full_height;
  // draw_text_at works on current_window(), so the new window must be counted before its title is
  // drawn.
  ++ui.window_count;

  // Saving must come before drawing, or closing would bring back the window's own frame.
  window_save(window);
  window_draw(window, fill);
  window.cursor_col = 1;
  window.cursor_row = 1;
  draw_text_at(window.left + centre_offset(window.width, title.size()), window.top, title, title_fg,
               title_bg, NO_HIGHLIGHT, 0);
  // A title on the frame line leaves cursor_row at -1, so the cursor is set again to the second
  // interior column and row.
  window.cursor_col = 1;
  window.cursor_row = 1;
  return 0;
}

// Returns how many windows stay open. 0 stands both for the last one closed and for none to close,
// and window_close_all ends on either.
int window_close() {
  UiState& ui = ui_state();
  if (ui.window_count == 0) return 0;
  Window& window = ui.window_stack[--ui.window_count];
  window_restore(window);
  window.saved.reset();
  return ui.window_count;
}

void window_close_all() {
  while (window_close() != 0) {
  }
}

void window_caption(std::string_view text) {
  const Window* window = current_window();
  if (!window) return;
  const auto& ends = caption_ends[window->frame_style];
  // A caption replaces the one before it: the bottom frame line, which has
  // no interior cells to fill, is drawn again first.
  const int bottom = window->height - 1;
  for (int col = 1; col < window->width - 1; ++col) {
    cell_write(window->left + col, window->top + bottom, window_cell(*window, col, bottom, ' '));
  }
  // A caption longer than the bottom frame of a full-width window is cut there.
  text = text.substr(0, CAPTION_MAX_CHARS);
  std::string caption;
  caption += static_cast<char>(ends[0]);
  caption += ' ';
  caption += text;
  caption += ' ';
  caption += static_cast<char>(ends[1]);
  // The attribute is split into foreground (low half) and background (high half), because
  // draw_text_at composes it again.
  draw_text_at(window->left + centre_offset(window->width, caption.size()),
               window->top + window->height - 1, caption, window->frame_attr & 15,
               window->frame_attr >> 4, NO_HIGHLIGHT, 0);
}

void window_scroll_up(int lines, uint8_t attribute) {
  const Window* window = current_window();
  if (!window) return;
  // The corners leave the frame out: for left 13, top 11 and 54 x 5 cells, rows 12 to 14 and
  // columns 14 to 65 move.
  pc().video.scroll_up(static_cast<uint8_t>(lines), attribute,
                       static_cast<uint8_t>(window->top + 1),
                       static_cast<uint8_t>(window->left + 1),
                       static_cast<uint8_t>(window->top + window->height - 2),
                       static_cast<uint8_t>(window->left + window->width - 2));
}

}  // namespace rs
