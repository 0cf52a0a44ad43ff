#include <algorithm>
#include <array>

#include "ui/attribute.h"
#include "ui/menu_choose.h"
#include "ui/screen.h"

namespace rs {

namespace {

constexpr uint8_t HOT_KEY_FIRST = 0x30;  // '0'
constexpr uint8_t HOT_KEY_LAST = 0x61;   // 'a'
constexpr int8_t NO_ITEM = -1;
// Item indices live in signed bytes: a list holds at most 127 items.
constexpr int MENU_MAX_ITEMS = 127;
constexpr int COLUMN_SPACING = 15;
constexpr int NO_HIGHLIGHT = 255;
constexpr int HIGHLIGHT_FIRST = 0;

constexpr uint8_t KEY_CHAR_EXTENDED = 0;
constexpr uint8_t KEY_CHAR_ENTER = 13;
constexpr uint8_t KEY_CHAR_ESC = 27;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;

using HotKeys = std::array<int8_t, HOT_KEY_LAST - HOT_KEY_FIRST + 1>;

uint8_t upper_case(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

uint8_t first_char(std::string_view item) {
  return item.empty() ? 0 : static_cast<uint8_t>(item[0]);
}

bool in_hot_range(uint8_t c) { return c >= HOT_KEY_FIRST && c <= HOT_KEY_LAST; }

HotKeys hot_keys_build(std::span<const std::string_view> items, int count) {
  HotKeys table;
  table.fill(NO_ITEM);
  for (int i = 0; i < count; ++i) {
    const uint8_t c = upper_case(first_char(items[i]));
    if (in_hot_range(c)) table[c - HOT_KEY_FIRST] = static_cast<int8_t>(i);
  }
  return table;
}

struct Selection {
  int16_t column = 0;
  int16_t row = 0;
};

struct Menu {
  const Window& window;
  std::span<const std::string_view> items;
  int count;
  int columns;
  int rows;
  int x;
  int y;
  int step;
  int fg;
  int sel_fg;
  int sel_bg;
  int hot_colour;

  int index_of(Selection at) const { return at.column * rows + at.row; }

  void draw(int index, bool selected) const {
    if (index < 0 || index >= count) return;
    const std::string_view item = items[index];
    const int col = window.left + 1 + x + COLUMN_SPACING * (index / rows);
    const int row = window.top + 1 + y + step * (index % rows);
    if (selected) {
      draw_text_at(col, row, item, sel_fg, sel_bg, NO_HIGHLIGHT, hot_colour);
      return;
    }
    const uint8_t c = upper_case(first_char(item));
    const bool hot = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    draw_text_at(col, row, item, fg, 255, hot ? HIGHLIGHT_FIRST : NO_HIGHLIGHT, hot_colour);
  }

  void redraw(Selection previous, int selected) const {
    draw(index_of(previous), false);
    draw(selected, true);
  }

  // The arrows: Up and Down run through a column and on into the next one,
  // Left and Right go across to the same row of the neighbouring column.
  void move(Selection& at, uint8_t scan) const {
    if (scan == SCAN_UP) {
      if (at.row > 0) {
        --at.row;
      } else if (at.column > 0) {
        --at.column;
        at.row = static_cast<int16_t>(rows - 1);
      }
    } else if (scan == SCAN_DOWN) {
      if (at.row < rows - 1) {
        if (index_of(at) + 1 < count) ++at.row;
      } else if (at.column < columns - 1) {
        ++at.column;
        at.row = 0;
      }
    } else if (scan == SCAN_LEFT) {
      if (at.column > 0) --at.column;
    } else if (scan == SCAN_RIGHT) {
      if (at.column < columns - 1 && (at.column + 1) * rows + at.row < count) ++at.column;
    }
  }
};

// On a monochrome display the bar is the inverse of the window: black on
// white in a black window, white on black in a white one.
void mono_selection_adjust(const Window& window, int& sel_fg, int& sel_bg) {
  const uint8_t shown = mono_window_background(window.fill_attr);
  if (shown == 7) {
    sel_bg &= 128;
    sel_fg = (sel_fg & 8) | 7;
  } else if (shown == 0) {
    sel_bg = (sel_bg & 128) | 7;
    sel_fg &= 8;
  }
}

void cursor_restore(bool was_visible) {
  if (was_visible) cursor_show();
}

}  // namespace

// With no window, no item or no row to lay items out in there is nothing to
// choose: the answer is -1, as for Esc, without reading a key.
int menu_choose(int x, int y, std::span<const std::string_view> items, int count, int columns,
                int rows, int step, int initial, int fg, int sel_fg, int sel_bg, int hot_colour) {
  const Window* window = current_window();
  count = std::min({count, static_cast<int>(items.size()), MENU_MAX_ITEMS});
  if (!window || count <= 0 || rows <= 0 || columns <= 0) return -1;
  if (!ui_state().screen.colour) mono_selection_adjust(*window, sel_fg, sel_bg);
  const bool was_visible = ui_state().screen.cursor_visible;
  cursor_hide();
  const Menu menu{*window, items, count, columns, rows, x, y, step, fg, sel_fg, sel_bg, hot_colour};
  const HotKeys hot_keys = hot_keys_build(items, count);

  // An initial index outside the list starts on its first item.
  initial = initial >= 0 && initial < count ? initial : 0;
  Selection at{static_cast<int16_t>(initial / rows), static_cast<int16_t>(initial % rows)};
  for (int i = 0; i < count; ++i) menu.draw(i, i == initial);

  for (;;) {
    const Selection previous = at;
    const uint8_t key = read_key();
    if (key == KEY_CHAR_EXTENDED) {
      menu.move(at, read_key());
    } else if (key == KEY_CHAR_ENTER) {
      cursor_restore(was_visible);
      return menu.index_of(at);
    } else if (key == KEY_CHAR_ESC) {
      cursor_restore(was_visible);
      return -1;
    } else {
      const uint8_t c = upper_case(key);
      if (in_hot_range(c) && hot_keys[c - HOT_KEY_FIRST] != NO_ITEM) {
        cursor_restore(was_visible);
        menu.redraw(previous, hot_keys[c - HOT_KEY_FIRST]);
        return hot_keys[c - HOT_KEY_FIRST];
      }
    }
    menu.redraw(previous, menu.index_of(at));
  }
}

}  // namespace rs
