#include "shell/held_results.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string_view>

#include "common/message_catalogue.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "report/turn_results.h"
#include "report/tallies.h"
#include "ui/screen.h"

namespace rs {

namespace {

// The scan codes of the keys that scroll.
constexpr uint8_t SCAN_UP = KEY_UP >> 8;
constexpr uint8_t SCAN_DOWN = KEY_DOWN >> 8;
constexpr uint8_t SCAN_PAGE_UP = KEY_PAGE_UP >> 8;
constexpr uint8_t SCAN_PAGE_DOWN = KEY_PAGE_DOWN >> 8;
constexpr uint8_t SCAN_HOME = KEY_HOME >> 8;
constexpr uint8_t SCAN_END = KEY_END >> 8;

// The kept result lines shown a page at a time in the window's interior,
// each on as many rows as the window's own text output gives it.
class ResultPages {
 public:
  ResultPages(const std::deque<KeptResultLine>& lines, const Window& window)
      : lines_(lines), columns_(window.width - 2), rows_(window.height - 2), fill_(window.fill_attr) {
    top_ = last_top();
  }

  // False for a key that does not scroll.
  bool scroll(uint8_t scan) {
    switch (scan) {
      case SCAN_UP: top_ = top_ == 0 ? 0 : top_ - 1; return true;
      case SCAN_DOWN: top_ = std::min(last_top(), top_ + 1); return true;
      case SCAN_PAGE_UP: top_ = page_before(top_); return true;
      case SCAN_PAGE_DOWN: top_ = std::min(last_top(), top_ + on_page(top_)); return true;
      case SCAN_HOME: top_ = 0; return true;
      case SCAN_END: top_ = last_top(); return true;
      default: return false;
    }
  }

  void draw() const {
    window_scroll_up(0, fill_);
    int row = 0;
    const size_t shown = on_page(top_);
    for (size_t i = top_; i < top_ + shown; ++i) {
      window_put_text(0, row, lines_[i].text, lines_[i].colour, COLOUR_OF_WINDOW);
      row += rows_of(lines_[i].text);
    }
    // Numbered among all the turn's lines, the first ones of which a long
    // turn no longer keeps.
    const uint32_t first = scan_tallies().result_lines - static_cast<uint32_t>(lines_.size()) +
                           static_cast<uint32_t>(top_) + 1;
    window_caption(format(msg("results_scrolled"), first, first + static_cast<uint32_t>(shown) - 1,
                          scan_tallies().result_lines));
  }

 private:
  // As text output wraps it: a row is full after `columns_` characters.
  int rows_of(std::string_view text) const {
    int rows = 1;
    int col = 0;
    for (const char c : text) {
      if (c == '\n' || col == columns_) {
        ++rows;
        col = 0;
      }
      if (c != '\n') ++col;
    }
    return rows;
  }

  // How many lines from `top` fit in the interior (one at least).
  size_t on_page(size_t top) const {
    size_t count = 0;
    for (int rows = 0; top + count < lines_.size(); ++count) {
      rows += rows_of(lines_[top + count].text);
      if (rows > rows_ && count > 0) break;
    }
    return count;
  }

  // The first line of the page that ends just above `top`.
  size_t page_before(size_t top) const {
    int rows = 0;
    while (top > 0 && rows + rows_of(lines_[top - 1].text) <= rows_) rows += rows_of(lines_[--top].text);
    return top;
  }

  // The top of the page that shows the last line.
  size_t last_top() const { return page_before(lines_.size()); }

  const std::deque<KeptResultLine>& lines_;
  int columns_;
  int rows_;
  uint8_t fill_;
  size_t top_ = 0;
};

}  // namespace

void hold_results() {
  if (scan_tallies().result_lines == 0) return;
  if (!pc().keyboard.interactive) {
    if (pc().keyboard.on_held) pc().keyboard.on_held();
    return;
  }
  window_caption(msg("results_held"));
  const Window* window = current_window();
  if (!window) return;
  ResultPages pages(turn_results().kept, *window);
  // An extended key's scan code goes with it.
  for (uint8_t key = read_key(); key == 0; key = read_key()) {
    if (!pages.scroll(read_key())) return;
    pages.draw();
  }
}

}  // namespace rs
