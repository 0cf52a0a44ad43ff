/*
 * Drives the teletype output of Video and reads back cursor and cells, first over a table of short
 * strings, then through one scroll at the bottom right corner. Cursor positions are given row
 * first, while char_at and attr_at take the column first.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

#include <string>

namespace rs::test {
namespace {

struct TeletypeCase {
  uint8_t row, col;
  std::string text;
  uint8_t end_row, end_col;
};

TEST(VideoTeletype, MovesTheCursorAsTheBiosDoes) {
  const TeletypeCase cases[] = {
      {3, 5, "ab", 3, 7}, {3, 5, "ab\r", 3, 0}, {3, 5, "\n", 4, 5},   {3, 5, "\b\b", 3, 3},
      {3, 0, "\b", 3, 0}, {3, 5, "\a", 3, 5},   {3, 78, "xyz", 4, 1},  // wraps at column 80
  };
  for (const TeletypeCase& c : cases) {
    Video video;
    video.set_cursor(c.row, c.col);
    for (const char ch : c.text) video.teletype(static_cast<uint8_t>(ch));
    EXPECT_EQ(video.cursor_row(), c.end_row) << c.text;
    EXPECT_EQ(video.cursor_col(), c.end_col) << c.text;
  }
}

TEST(VideoTeletype, KeepsTheCellAttributeAndScrollsTheWholeScreenAtTheBottom) {
  Video video;
  video.set_cursor(0, 0);
  video.write_char(' ', 0x1E);
  video.teletype('T');
  EXPECT_EQ(video.char_at(0, 0), 'T');
  EXPECT_EQ(video.attr_at(0, 0), 0x1E);

  // Two attributes tell the possible fill colours apart: after the E the cursor wraps to column 0,
  // so the new line must take 0x2A from there and not 0x4F from the cell just written.
  video.set_cursor(24, 0);
  video.write_char(' ', 0x2A);
  video.set_cursor(24, 79);
  video.write_char(' ', 0x4F);
  video.teletype('E');  // the last cell: the screen moves up one line
  EXPECT_EQ(video.char_at(79, 23), 'E');
  EXPECT_EQ(video.char_at(0, 0), ' ');
  EXPECT_EQ(video.attr_at(79, 23), 0x4F);
  EXPECT_EQ(video.attr_at(40, 24), 0x2A);  // the new line takes the attribute under the cursor
  EXPECT_EQ(video.cursor_row(), 24);
  EXPECT_EQ(video.cursor_col(), 0);
}

}  // namespace
}  // namespace rs::test
