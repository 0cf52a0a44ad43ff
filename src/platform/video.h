#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace rs {

inline constexpr int VIDEO_COLUMNS = 80;
inline constexpr int VIDEO_ROWS = 25;
inline constexpr int VIDEO_BUFFER_BYTES = VIDEO_COLUMNS * VIDEO_ROWS * 2;

// The display adapter in 80 x 25 text mode: the BIOS video services
// (INT 10h) and the text buffer at B800h (colour) or B000h (mode 7) that the
// program writes directly. Cells are character then attribute, row by row.
class Video {
 public:
  explicit Video(uint8_t mode = 3);

  // AH=0Fh: mode, columns, active page.
  uint8_t mode() const { return mode_; }
  uint8_t columns() const { return VIDEO_COLUMNS; }
  uint8_t page() const { return 0; }

  // AH=00h: sets the mode and clears the screen; the cursor goes home.
  void set_mode(uint8_t mode);

  // AH=01h and the shape half of AH=03h. CH bit 5 set hides the cursor.
  void set_cursor_shape(uint16_t shape) { cursor_shape_ = shape; }
  uint16_t cursor_shape() const { return cursor_shape_; }
  bool cursor_hidden() const { return (cursor_shape_ & 0x2000) != 0; }

  // AH=02h and the position half of AH=03h.
  void set_cursor(uint8_t row, uint8_t col);
  uint8_t cursor_row() const { return cursor_row_; }
  uint8_t cursor_col() const { return cursor_col_; }

  // AH=06h: scrolls the rectangle up; lines = 0 blanks it all.
  void scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                 uint8_t right);

  // AH=09h with a count of 1: character and attribute at the cursor.
  void write_char(uint8_t character, uint8_t attribute);

  // AH=0Eh, teletype output, which is also where DOS's standard output ends
  // up: CR to column 0, LF one row down (scrolling the whole screen at the
  // bottom), BS one column back, BEL nothing; any other character is written
  // keeping the cell's attribute and the cursor advances, wrapping at column 80.
  void teletype(uint8_t character);

  // The text buffer, page 0.
  uint16_t buffer_segment() const { return mode_ == 7 ? 0xB000 : 0xB800; }
  std::span<uint8_t, VIDEO_BUFFER_BYTES> buffer() { return buffer_; }
  std::span<const uint8_t, VIDEO_BUFFER_BYTES> buffer() const { return buffer_; }

  uint8_t char_at(int col, int row) const { return buffer_[(row * VIDEO_COLUMNS + col) * 2]; }
  uint8_t attr_at(int col, int row) const { return buffer_[(row * VIDEO_COLUMNS + col) * 2 + 1]; }

  // One screen row as UTF-8 text (code page 437 glyphs), trailing blanks kept.
  std::string row_text(int row) const;
  // The whole screen, 25 lines each ending in a line feed.
  std::string screen_text() const;

 private:
  uint8_t mode_;
  uint16_t cursor_shape_ = 0x0607;
  uint8_t cursor_row_ = 0;
  uint8_t cursor_col_ = 0;
  std::array<uint8_t, VIDEO_BUFFER_BYTES> buffer_{};
};

}  // namespace rs
