/*
 * Checks what opening, titling, captioning and closing a window do to the screen. The position and
 * size given to window_open are those of the interior; the frame lies one cell outside it, so 78 x
 * 23 at (1, 1) covers all 80 x 25 cells. Windows form a stack: closing takes the top one, puts
 * back the cells it covered and returns how many stay open. Tests therefore save the screen bytes
 * before an open and compare them after the matching close.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen_fixture.h"
#include "ui/screen.h"

namespace rs::test {
namespace {

class WindowTest : public ScreenTest {};

TEST_F(WindowTest, WholeScreenWindowCoversEveryCellAndClosingRestoresThem) {
  screen_fill_pattern();
  const auto before = screen_bytes();
  ASSERT_EQ(window_open(1, 1, 78, 23, "Scan", ' ', 3, 14, 4, 15, 1, 10, 4), 0);

  EXPECT_EQ(pc().video.row_text(0), "╔" + repeat("═", 37) + "Scan" + repeat("═", 37) + "╗");
  EXPECT_EQ(text_at(0, 12, 2), "║ ");
  EXPECT_EQ(text_at(78, 12, 2), " ║");
  EXPECT_EQ(text_at(0, 24, 1), "╚");
  EXPECT_EQ(text_at(79, 24, 1), "╝");
  EXPECT_EQ(pc().video.attr_at(0, 0), 0x4E);
  EXPECT_EQ(pc().video.attr_at(40, 12), 0x1F);
  EXPECT_EQ(pc().video.attr_at(38, 0), 0x4A);

  EXPECT_EQ(window_close(), 0);
  EXPECT_EQ(screen_bytes(), before);
}

// screens[n] is the screen with n windows open, so after a close that returns n the bytes must
// equal screens[n]. The third window gets no entry because no close leads back to it. One more
// close on the empty stack returns 0 and changes nothing.
TEST_F(WindowTest, ClosingInReverseOrderRestoresEachEarlierScreenWhereWindowsOverlap) {
  screen_fill_pattern();
  std::vector<std::vector<uint8_t>> screens{screen_bytes()};
  open_plain_window(3, 3, 20, 8);
  screens.push_back(screen_bytes());
  window_open(10, 6, 30, 10, "Second", '.', 1, 2, 0, 3, 0, 4, 0);
  screens.push_back(screen_bytes());
  window_open(1, 1, 12, 7, "Third", '#', 2, 5, 6, 7, 0, 1, 2);

  for (int open = 2; open >= 0; --open) {
    EXPECT_EQ(window_close(), open);
    EXPECT_EQ(screen_bytes(), screens[open]) << "after closing down to " << open << " windows";
  }
  EXPECT_EQ(window_close(), 0);
  EXPECT_EQ(screen_bytes(), screens[0]);
}

struct FrameCase {
  int style;
  const char* top;
  const char* middle;
  const char* bottom_with_caption;
};

TEST_F(WindowTest, FrameStylesAndTheirCaptionEnds) {
  const FrameCase cases[] = {
      {0, "┌─────┐", "│     │", "└┤ x ├┘"},
      {1, "╓─────╖", "║     ║", "╙╢ x ╟╜"},
      {2, "╒═════╕", "│     │", "╘╡ x ╞╛"},
      {3, "╔═════╗", "║     ║", "╚╣ x ╠╝"},
      {7, "┌─────┐", "│     │", "└┤ x ├┘"},  // no such style: the single frame
  };
  for (const FrameCase& c : cases) {
    ASSERT_EQ(window_open(3, 2, 5, 1, "", ' ', c.style, 14, 4, 15, 1, 0, 0), 0);
    EXPECT_EQ(text_at(2, 1, 7), c.top) << c.style;
    EXPECT_EQ(text_at(2, 2, 7), c.middle) << c.style;
    EXPECT_EQ(pc().video.attr_at(2, 2), 0x4E);
    EXPECT_EQ(pc().video.attr_at(3, 2), 0x1F);
    window_caption("x");
    EXPECT_EQ(text_at(2, 3, 7), c.bottom_with_caption) << c.style;
    window_close();
  }
}

struct TitleCase {
  const char* title;
  const char* top_row;
};

// A title of 11 starts at offset (12 - 11) / 2 = 0 and so overwrites the left corner. Drawing the
// title must not move the text cursor from (1, 1).
TEST_F(WindowTest, TitleIsCentredOnTheTopFrameLine) {
  // Interior 10 wide, so the frame is 12 cells; the offset is (12 - length) / 2
  // rounded down. An empty title leaves the frame as it is.
  const TitleCase cases[] = {
      {"", "┌──────────┐"},
      {"ab", "┌────ab────┐"},
      {"abc", "┌───abc────┐"},
      {"abcdefghij", "┌abcdefghij┐"},
      {"abcdefghijk", "abcdefghijk┐"},
  };
  for (const TitleCase& c : cases) {
    window_open(5, 3, 10, 2, c.title, ' ', 0, 7, 1, 7, 1, 14, 4);
    EXPECT_EQ(text_at(4, 2, 12), c.top_row) << c.title;
    EXPECT_EQ(text_at(4, 3, 12), "│          │") << c.title;
    EXPECT_EQ(current_window()->cursor_col, 1);
    EXPECT_EQ(current_window()->cursor_row, 1);
    window_close();
  }
  window_open(5, 3, 10, 2, "abc", ' ', 0, 7, 1, 7, 1, 14, 4);
  // "abc" starts at offset (12 - 3) / 2 = 4 from the frame's column 4, so column 7 is still frame
  // and column 8 is the first title letter.
  EXPECT_EQ(pc().video.attr_at(7, 2), 0x17);
  EXPECT_EQ(pc().video.attr_at(8, 2), 0x4E);
}

TEST_F(WindowTest, TitleLongerThanTheFrameLandsInTheInteriorBecauseCentringIsUnsigned) {
  // 6 - 7 as an unsigned 16-bit number, halved, puts the title far past the
  // right frame; the drawing wraps it to the start of the interior.
  window_open(11, 6, 4, 3, "ABCDEFG", ' ', 0, 7, 1, 7, 1, 7, 1);
  // The top line stays bare, since the offset became 65535 / 2 = 32767; the seven letters then
  // fill the four interior cells of one row and run on into the next.
  EXPECT_EQ(text_at(10, 5, 6), "┌────┐");
  EXPECT_EQ(text_at(10, 6, 6), "│ABCD│");
  EXPECT_EQ(text_at(10, 7, 6), "│EFG │");
  EXPECT_EQ(current_window()->cursor_col, 1);
  EXPECT_EQ(current_window()->cursor_row, 1);
}

// With its two blanks and two end pieces the caption takes 7 cells and starts at (22 - 7) / 2 = 7.
// The frame keeps the blink bit (0xCE); the caption drops it (0x4E).
TEST_F(WindowTest, CaptionIsCentredInTheFrameColoursWithoutBlink) {
  window_open(1, 1, 20, 3, "", ' ', 3, 14, 4 + 128, 15, 1, 0, 0);
  window_caption("Esc");
  EXPECT_EQ(text_at(0, 4, 22), "╚══════╣ Esc ╠═══════╝");
  EXPECT_EQ(pc().video.attr_at(0, 4), 0xCE);
  EXPECT_EQ(pc().video.attr_at(7, 4), 0x4E);
}

// The long caption covers columns 2 to 19 and the short one only 7 to 13, so the cells on both
// sides must turn back into frame.
TEST_F(WindowTest, ShorterCaptionReplacesTheOneBefore) {
  window_open(1, 1, 20, 3, "", ' ', 3, 14, 4, 15, 1, 0, 0);
  window_caption("A long caption");
  window_caption("Esc");
  EXPECT_EQ(text_at(0, 4, 22), "╚══════╣ Esc ╠═══════╝");
  EXPECT_EQ(pc().video.attr_at(3, 4), 0x4E);
}

TEST_F(WindowTest, CaptionLongerThan71CharactersIsCut) {
  window_open(1, 1, 78, 23, "", ' ', 3, 14, 4, 15, 1, 0, 0);
  window_caption(std::string(80, 'x'));
  EXPECT_EQ(pc().video.row_text(24), "╚═╣ " + std::string(71, 'x') + " ╠══╝");
}

TEST_F(WindowTest, RefusedOpenDrawsNothingAndLeavesTheStack) {
  const auto blank = screen_bytes();
  for (int i = 0; i < WINDOW_STACK_SIZE; ++i) ASSERT_EQ(open_plain_window(1 + i, 1 + i, 10, 5), 0);
  const auto ten_open = screen_bytes();
  EXPECT_EQ(open_plain_window(30, 10, 10, 5), 1) << "an eleventh window";
  EXPECT_EQ(screen_bytes(), ten_open);
  EXPECT_EQ(ui_state().window_count, WINDOW_STACK_SIZE);

  // With one place free on the stack, the next refusal can come only from the window's size, not
  // from a full stack.
  window_close();
  const auto nine_open = screen_bytes();
  EXPECT_EQ(open_plain_window(30, 10, -1, 5), 1) << "too small for its frame";
  EXPECT_EQ(screen_bytes(), nine_open);
  EXPECT_EQ(ui_state().window_count, WINDOW_STACK_SIZE - 1);

  window_close_all();
  EXPECT_EQ(ui_state().window_count, 0);
  EXPECT_EQ(screen_bytes(), blank);
}

}  // namespace
}  // namespace rs::test
