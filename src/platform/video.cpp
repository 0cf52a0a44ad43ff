#include "platform/video.h"

#include <algorithm>

#include "platform/cp437.h"

namespace rs {

namespace {
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;
}

Video::Video(uint8_t mode) : mode_(mode) { set_mode(mode); }

void Video::set_mode(uint8_t mode) {
  mode_ = mode;
  for (int i = 0; i < VIDEO_BUFFER_BYTES; i += 2) {
    buffer_[i] = ' ';
    buffer_[i + 1] = BLANK_ATTRIBUTE;
  }
  cursor_row_ = 0;
  cursor_col_ = 0;
}

void Video::set_cursor(uint8_t row, uint8_t col) {
  cursor_row_ = row;
  cursor_col_ = col;
}

void Video::scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) {
  bottom = std::min<uint8_t>(bottom, VIDEO_ROWS - 1);
  right = std::min<uint8_t>(right, VIDEO_COLUMNS - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = static_cast<uint8_t>(height);
  for (int row = top; row <= bottom; ++row) {
    const int from = row + lines;
    for (int col = left; col <= right; ++col) {
      const int to_cell = (row * VIDEO_COLUMNS + col) * 2;
      if (from <= bottom) {
        const int from_cell = (from * VIDEO_COLUMNS + col) * 2;
        buffer_[to_cell] = buffer_[from_cell];
        buffer_[to_cell + 1] = buffer_[from_cell + 1];
      } else {
        buffer_[to_cell] = ' ';
        buffer_[to_cell + 1] = attribute;
      }
    }
  }
}

void Video::write_char(uint8_t character, uint8_t attribute) {
  if (cursor_row_ >= VIDEO_ROWS || cursor_col_ >= VIDEO_COLUMNS) return;
  const int cell = (cursor_row_ * VIDEO_COLUMNS + cursor_col_) * 2;
  buffer_[cell] = character;
  buffer_[cell + 1] = attribute;
}

void Video::teletype(uint8_t character) {
  constexpr uint8_t BEL = 7, BS = 8, LF = 10, CR = 13;
  cursor_row_ = std::min<uint8_t>(cursor_row_, VIDEO_ROWS - 1);
  cursor_col_ = std::min<uint8_t>(cursor_col_, VIDEO_COLUMNS - 1);
  switch (character) {
    case BEL:
      return;
    case BS:
      if (cursor_col_ > 0) --cursor_col_;
      return;
    case CR:
      cursor_col_ = 0;
      return;
    case LF:
      break;
    default: {
      buffer_[(cursor_row_ * VIDEO_COLUMNS + cursor_col_) * 2] = character;
      if (++cursor_col_ < VIDEO_COLUMNS) return;
      cursor_col_ = 0;
      break;
    }
  }
  if (cursor_row_ + 1 < VIDEO_ROWS) {
    ++cursor_row_;
    return;
  }
  // The new bottom line takes the attribute of the cell the cursor stands on,
  // as the BIOS does.
  const uint8_t attribute = attr_at(cursor_col_, cursor_row_);
  scroll_up(1, attribute, 0, 0, VIDEO_ROWS - 1, VIDEO_COLUMNS - 1);
}

std::string Video::row_text(int row) const {
  std::string text;
  for (int col = 0; col < VIDEO_COLUMNS; ++col) text += CP437_UTF8[char_at(col, row)];
  return text;
}

std::string Video::screen_text() const {
  std::string text;
  for (int row = 0; row < VIDEO_ROWS; ++row) {
    text += row_text(row);
    text += '\n';
  }
  return text;
}

}  // namespace rs
