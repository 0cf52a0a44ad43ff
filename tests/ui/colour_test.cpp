#include <gtest/gtest.h>

#include "screen_fixture.h"
#include "ui/screen.h"

namespace rs::test {
namespace {

class ColourTest : public ScreenTest {
 protected:
  // Draws one character at the interior's first cell and gives its attribute.
  static uint8_t drawn_attribute(int fg, int bg) {
    const Window& window = *current_window();
    draw_text_at(window.left + 1, window.top + 1, "x", fg, bg, 255, 0);
    return pc().video.attr_at(window.left + 1, window.top + 1);
  }
};

struct TextColourCase {
  int fg;
  int bg;
  uint8_t attribute;
};

TEST_F(ColourTest, Colour255TakesThatHalfFromTheWindow) {
  window_open(1, 1, 20, 5, "", ' ', 0, 7, 0, 14, 1, 7, 0);
  const TextColourCase cases[] = {
      {255, 255, 0x1E}, {4, 255, 0x14}, {255, 2, 0x2E}, {12, 5 + 128, 0xDC}, {9, 255, 0x19},
  };
  for (const TextColourCase& c : cases) {
    EXPECT_EQ(drawn_attribute(c.fg, c.bg), c.attribute) << c.fg << " on " << c.bg;
  }
}

TEST_F(ColourTest, Colour255WithNoWindowBelowTakesTheClearedScreensGreyOnBlack) {
  window_open(1, 1, 20, 5, "", ' ', 0, 255, 255, 255, 1, 7, 0);
  EXPECT_EQ(pc().video.attr_at(0, 0), 0x07);
  EXPECT_EQ(current_window()->fill_attr, 0x17);
}

struct PairCase {
  int fg;
  int bg;
  uint8_t attribute;
  const char* what;
};

TEST_F(ColourTest, MonochromeFrameAndFillPairsStayVisible) {
  use_monochrome();
  const PairCase cases[] = {
      {4, 4, 0x70, "red on red: black on white"},
      {1, 0, 0x07, "blue on black: white on black"},
      {12, 4, 0x78, "bright red on red keeps its intensity"},
      {14, 1, 0x0F, "yellow on blue: bright white on black"},
      {4, 4 + 128, 0xF0, "blink kept"},
      {7, 1, 0x07, "already apart"},
      {0, 7, 0x70, "already apart"},
  };
  for (const PairCase& c : cases) {
    window_open(1, 1, 10, 3, "", ' ', 0, c.fg, c.bg, c.fg, c.bg, 7, 0);
    EXPECT_EQ(pc().video.attr_at(0, 0), c.attribute) << "frame, " << c.what;
    EXPECT_EQ(current_window()->fill_attr, c.attribute) << "fill, " << c.what;
    window_close();
  }
}

struct MonoTextCase {
  int window_fg;
  int window_bg;
  int fg;
  int bg;
  uint8_t attribute;
};

TEST_F(ColourTest, MonochromeTextIsReadableOnItsWindow) {
  use_monochrome();
  const MonoTextCase cases[] = {
      {0, 7, 7, 255, 0x70},   // foreground as the window's background
      {0, 7, 255, 255, 0x70},
      {0, 7, 0, 0, 0x07},     // black on black
      {0, 7, 4, 0, 0x07},
      {0, 7, 9, 255, 0x70},   // a colour that shows as black loses its intensity
      {7, 0, 0, 255, 0x07},   // foreground as the window's background
      {7, 0, 4, 4, 0x70},
      {7, 0, 12, 255, 0x0F},
      {7, 0, 12, 7, 0x70},    // a white background in a black window: plain black on it
  };
  for (const MonoTextCase& c : cases) {
    window_open(1, 1, 10, 3, "", ' ', 0, 7, 0, c.window_fg, c.window_bg, 7, 0);
    EXPECT_EQ(drawn_attribute(c.fg, c.bg), c.attribute)
        << c.fg << " on " << c.bg << " in a " << c.window_fg << " on " << c.window_bg << " window";
    window_close();
  }
}

struct HighlightCase {
  bool monochrome;
  int highlight;
  uint8_t first;
  uint8_t rest;
};

TEST_F(ColourTest, HighlightZeroMarksOnlyTheFirstCharacter) {
  const HighlightCase cases[] = {
      {false, 0, 0x1E, 0x10},
      {false, 255, 0x10, 0x10},
      {true, 0, 0x0F, 0x07},
      {true, 255, 0x07, 0x07},
  };
  for (const HighlightCase& c : cases) {
    if (c.monochrome) use_monochrome();
    window_open(1, 1, 10, 3, "", ' ', 0, 7, 1, 7, 1, 7, 0);
    draw_text_at(3, 2, "Quit", 0, 255, c.highlight, 14);
    EXPECT_EQ(pc().video.attr_at(3, 2), c.first) << c.monochrome << " " << c.highlight;
    for (int col = 4; col < 7; ++col) EXPECT_EQ(pc().video.attr_at(col, 2), c.rest);
    window_close();
  }
}

}  // namespace
}  // namespace rs::test
