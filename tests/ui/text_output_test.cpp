/*
 * Checks where text written to a window lands, how it wraps and scrolls, and where the next output
 * continues. Two positions are involved: the text cursor, kept in the window in interior
 * coordinates, and the hardware cursor on the screen, which text output leaves alone and
 * window_goto and cursor_show move. Most wrapping cases use the small window, whose interior is
 * screen columns 11 to 15 and rows 6 to 8. Mind the argument order: set_cursor takes the row
 * first, the window calls the column first.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "screen_fixture.h"
#include "ui/screen.h"

namespace rs::test {
namespace {

class TextOutputTest : public SmallWindowTest {};

struct CursorCase {
  const char* text;
  int col;
  int row;
};

// Five letters exactly fill a row and leave the cursor at column 5, on the frame; the wrap happens
// only when a sixth letter arrives, which gives (1, 1). The hardware cursor stays at row 20,
// column 40 throughout.
TEST_F(TextOutputTest, PutTextLeavesTheTextCursorAfterTheText) {
  const CursorCase cases[] = {
      {"abc", 3, 0}, {"ab\n", 0, 1}, {"", 0, 0}, {"abcde", 5, 0}, {"abcdef", 1, 1},
  };
  pc().video.set_cursor(20, 40);
  for (const CursorCase& c : cases) {
    window_put_text(0, 0, c.text, 255, 255);
    EXPECT_EQ(current_window()->cursor_col, c.col) << c.text;
    EXPECT_EQ(current_window()->cursor_row, c.row) << c.text;
  }
  EXPECT_EQ(pc().video.cursor_row(), 20);
  EXPECT_EQ(pc().video.cursor_col(), 40);
}

TEST_F(TextOutputTest, PrintfContinuesWhereTheLastOutputEnded) {
  // A window does not open with its text cursor at the origin (window_test.cpp finds it at 1, 1),
  // so the start has to be set.
  window_goto(0, 0);
  window_printf("ab");
  window_printf("%s%s", "c", "\n");
  window_printf("%d", 7);
  EXPECT_EQ(interior_row(0), "abc  ");
  EXPECT_EQ(interior_row(1), "7    ");
  EXPECT_EQ(pc().video.attr_at(11, 6), 0x1E);
}

TEST_F(TextOutputTest, TextRunningIntoTheRightFrameContinuesOnTheNextRow) {
  window_goto(0, 0);
  window_printf("abcdefg");
  EXPECT_EQ(interior_row(0), "abcde");
  EXPECT_EQ(interior_row(1), "fg   ");
  EXPECT_EQ(text_at(10, 6, 7), "│abcde│");
}

// The third line feed falls on the last row and moves the text up by one. The moved "3" keeps its
// own 12 on 0 (0x0C), while the row that comes in has the window's 14 on 1 (0x1E), not the colour
// of the text being printed.
TEST_F(TextOutputTest, LineFeedOnTheLastRowScrollsInTheFillAttribute) {
  window_goto(0, 0);
  window_printf_color(12, 0, "1\n2\n3\n");
  EXPECT_EQ(interior_row(0), "2    ");
  EXPECT_EQ(interior_row(1), "3    ");
  EXPECT_EQ(interior_row(2), "     ");
  EXPECT_EQ(pc().video.attr_at(11, 7), 0x0C);
  EXPECT_EQ(pc().video.attr_at(11, 8), 0x1E);
  EXPECT_EQ(current_window()->cursor_col, 0);
  EXPECT_EQ(current_window()->cursor_row, 2);
  window_printf("4");
  EXPECT_EQ(interior_row(2), "4    ");
  EXPECT_EQ(text_at(10, 5, 7), "┌─────┐");
  EXPECT_EQ(text_at(10, 9, 7), "└─────┘");
}

TEST_F(TextOutputTest, WrappingOnTheLastRowScrolls) {
  window_goto(0, 2);
  window_printf("abcdefgh");
  EXPECT_EQ(interior_row(1), "abcde");
  EXPECT_EQ(interior_row(2), "fgh  ");
  EXPECT_EQ(current_window()->cursor_col, 3);
  EXPECT_EQ(current_window()->cursor_row, 2);
}

TEST_F(TextOutputTest, TextEndsAtANul) {
  // The explicit length of 5 carries the NUL and "cd" into the call; a view made from the bare
  // literal would already end at "ab".
  window_put_text(0, 0, std::string_view("ab\0cd", 5), 255, 255);
  window_printf("%c", '\0');
  EXPECT_EQ(interior_row(0), "ab   ");
  EXPECT_EQ(current_window()->cursor_col, 2);
}

// 89 characters are one full row of 78 and 11 more; the blank in the twelfth cell shows that the
// output stopped there.
TEST_F(TextOutputTest, PrintfShowsAtMost89Characters) {
  window_open(1, 1, 78, 23, "", ' ', 0, 7, 0, 7, 0, 7, 0);
  window_goto(0, 0);
  window_printf("%s", std::string(100, 'x'));
  EXPECT_EQ(text_at(1, 1, 78), std::string(78, 'x'));
  EXPECT_EQ(text_at(1, 2, 12), std::string(11, 'x') + " ");
}

// A line cut at 89 characters keeps its line end: the cut text ends with it,
// and the next output starts on a row of its own.
TEST_F(TextOutputTest, ALineCutAt89CharactersKeepsItsLineEnd) {
  window_open(1, 1, 78, 23, "", ' ', 0, 7, 0, 7, 0, 7, 0);
  // The path is 91 characters long, so "Checking " and the path make 100 before the line end. What
  // remains is 88 characters and the line end, 89 in all: 78 on the first row and 10 on the
  // second, padded by 68 blanks.
  const std::string path = "\\" + std::string(90, 'D');
  window_goto(0, 0);
  window_printf("Checking %s%s", path, "\n");
  window_printf("Infected: %s%s", path, "\n");
  window_printf("%s", std::string(100, 'x'));
  const std::string shown = ("Checking " + path).substr(0, 88);
  EXPECT_EQ(text_at(1, 1, 78), shown.substr(0, 78));
  EXPECT_EQ(text_at(1, 2, 78), shown.substr(78) + std::string(68, ' '));
  const std::string infected = ("Infected: " + path).substr(0, 88);
  EXPECT_EQ(text_at(1, 3, 78), infected.substr(0, 78));
  EXPECT_EQ(text_at(1, 4, 78), infected.substr(78) + std::string(68, ' '));
  // A text without a line end is cut at 89 and gets none.
  EXPECT_EQ(text_at(1, 5, 78), std::string(78, 'x'));
  EXPECT_EQ(text_at(1, 6, 12), std::string(11, 'x') + " ");
  EXPECT_EQ(current_window()->cursor_row, 5);
  EXPECT_EQ(current_window()->cursor_col, 11);
}

// An interior position and the screen cell it must reach. For {7, 5}, 7 % 6 and 5 % 4 both leave
// 1, which gives 11 + 1 and 6 + 1; for {-7, -5} both leave -1, the frame's corner at 10, 5.
struct PositionCase {
  int col;
  int row;
  int screen_col;
  int screen_row;
};

// Interior coordinates wrap at the window's width - 1 and height - 1 (6 and 4
// here) and keep the sign of the dividend, so negative ones reach the frame.
constexpr std::array<PositionCase, 6> POSITIONS{{
    {0, 0, 11, 6},
    {6, 0, 11, 6},
    {7, 5, 12, 7},
    {-1, 0, 10, 6},
    {0, -1, 11, 5},
    {-7, -5, 10, 5},
}};

TEST_F(TextOutputTest, PutTextPositionWrapsAtTheWindowSize) {
  for (const PositionCase& c : POSITIONS) {
    window_put_text(c.col, c.row, "Z", 255, 255);
    EXPECT_EQ(pc().video.char_at(c.screen_col, c.screen_row), 'Z') << c.col << "," << c.row;
    // The first two positions share a cell, so a "Z" left from one case would let the next pass
    // without drawing. The negative positions also overwrite the frame.
    small_window_reopen();
  }
}

// The window keeps the position as given, without wrapping; only the hardware cursor gets the
// wrapped one.
TEST_F(TextOutputTest, GotoStoresTheTextCursorAndMovesTheHardwareCursor) {
  for (const PositionCase& c : POSITIONS) {
    window_goto(c.col, c.row);
    EXPECT_EQ(current_window()->cursor_col, c.col);
    EXPECT_EQ(current_window()->cursor_row, c.row);
    EXPECT_EQ(pc().video.cursor_col(), c.screen_col) << c.col << "," << c.row;
    EXPECT_EQ(pc().video.cursor_row(), c.screen_row) << c.col << "," << c.row;
  }
}

class CursorTest : public ScreenTest {};

TEST_F(CursorTest, HideSwitchesTheCursorOffAndShowPutsItOnTheTextCursor) {
  cursor_hide();
  EXPECT_EQ(pc().video.cursor_shape(), 0x2120);
  EXPECT_TRUE(pc().video.cursor_hidden());
  EXPECT_FALSE(ui_state().screen.cursor_visible);

  small_window_open();
  // Empty text draws nothing but still moves the text cursor, here to (2, 1), so cursor_show must
  // put the hardware cursor at 11 + 2, 6 + 1.
  window_put_text(2, 1, "", 255, 255);
  cursor_show();
  EXPECT_EQ(pc().video.cursor_shape(), 0x0607);
  EXPECT_TRUE(ui_state().screen.cursor_visible);
  EXPECT_EQ(pc().video.cursor_col(), 13);
  EXPECT_EQ(pc().video.cursor_row(), 7);
}

TEST_F(CursorTest, ShowWithNoWindowRestoresTheShapeAndLeavesTheCursorInPlace) {
  // The shape is set before screen_init because that call records the shape cursor_show later
  // brings back.
  pc().video.set_cursor_shape(0x0B0C);
  screen_init();
  cursor_hide();
  pc().video.set_cursor(12, 30);
  cursor_show();
  EXPECT_EQ(pc().video.cursor_shape(), 0x0B0C);
  EXPECT_EQ(pc().video.cursor_row(), 12);
  EXPECT_EQ(pc().video.cursor_col(), 30);
  EXPECT_TRUE(ui_state().screen.cursor_visible);
}

struct ModeCase {
  uint8_t mode;
  uint16_t segment;
  bool colour;
};

TEST_F(CursorTest, InitReadsTheDisplayAndRestorePutsItBack) {
  const ModeCase cases[] = {
      {3, 0xB800, true},  {1, 0xB800, true},  {7, 0xB000, false},
      {2, 0xB800, false}, {0, 0xB800, false},
  };
  for (const ModeCase& c : cases) {
    pc().video.set_mode(c.mode);
    pc().video.set_cursor(5, 6);
    screen_init();
    EXPECT_EQ(ui_state().screen.buffer_segment, c.segment) << int{c.mode};
    EXPECT_EQ(ui_state().screen.colour, c.colour) << int{c.mode};

    open_plain_window(1, 1, 20, 5);
    window_close_all();
    // Mode and cursor are changed so that screen_restore has something to undo; in the mode 3 case
    // only the cursor can show it.
    pc().video.set_mode(3);
    pc().video.set_cursor(20, 20);
    screen_restore();
    EXPECT_EQ(pc().video.mode(), c.mode);
    EXPECT_EQ(pc().video.cursor_row(), 5);
    EXPECT_EQ(pc().video.cursor_col(), 6);
  }
}

TEST_F(CursorTest, WithNoWindowOpenDrawingAndPositioningDoNothing) {
  screen_fill_pattern();
  const auto before = screen_bytes();
  pc().video.set_cursor(3, 4);
  type("x{ENTER}");

  draw_text_at(0, 0, "text", 7, 0, 0, 14);
  window_put_text(0, 0, "text", 255, 255);
  window_printf("%s", "text");
  window_printf_color(4, 0, "text");
  window_caption("text");
  window_goto(10, 10);
  window_scroll_up(1, 0x07);
  std::array<char, 8> line;
  // The filler makes the empty string checked below a proof that window_read_line ended the line
  // itself, although it read no key.
  line.fill('?');
  window_read_line(line);

  EXPECT_EQ(screen_bytes(), before);
  EXPECT_EQ(pc().video.cursor_row(), 3);
  EXPECT_EQ(pc().video.cursor_col(), 4);
  EXPECT_EQ(keys.keys_read(), 0u);
  EXPECT_STREQ(line.data(), "");
  EXPECT_EQ(window_close(), 0);
}

}  // namespace
}  // namespace rs::test
