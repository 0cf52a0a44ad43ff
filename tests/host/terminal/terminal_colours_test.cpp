#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "host/terminal/terminal_colours.h"

namespace rs::test {
namespace {

constexpr std::array<ColourDepth, 6> ALL_DEPTHS = {
    ColourDepth::direct, ColourDepth::vga_palette, ColourDepth::xterm256,
    ColourDepth::ansi16, ColourDepth::ansi8,       ColourDepth::none,
};

constexpr int ANSI_BLUE = 4;
constexpr int ANSI_RED = 1;
constexpr int ANSI_YELLOW = 3;
constexpr int ANSI_CYAN = 6;

TEST(TerminalColours, DepthFollowsWhatTheTerminalCan) {
  struct Case {
    int colours;
    int pairs;
    bool can_change;
    bool rgb;
    ColourDepth depth;
  };
  const std::vector<Case> cases = {
      {1 << 24, 65536, false, true, ColourDepth::direct},
      {1 << 24, 65536, false, false, ColourDepth::xterm256},
      {256, 65536, true, false, ColourDepth::vga_palette},
      {256, 65536, false, false, ColourDepth::xterm256},
      {88, 7744, false, false, ColourDepth::ansi16},
      {16, 256, false, false, ColourDepth::ansi16},
      {256, 64, false, false, ColourDepth::ansi8},  // too few pairs for 16 foregrounds
      {8, 64, false, false, ColourDepth::ansi8},
      {8, 63, false, false, ColourDepth::none},
      {0, 0, false, false, ColourDepth::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_colour_depth(c.colours, c.pairs, c.can_change, c.rgb), c.depth)
        << c.colours << " colours, " << c.pairs << " pairs";
  }
}

TEST(TerminalColours, WhiteAndBrightWhiteDifferEverywhere) {
  for (const auto depth : ALL_DEPTHS) {
    EXPECT_NE(cell_look(0x07, depth, false), cell_look(0x0F, depth, false))
        << static_cast<int>(depth);
  }
}

TEST(TerminalColours, SixteenForegroundsStayApart) {
  for (const auto depth : {ColourDepth::direct, ColourDepth::vga_palette, ColourDepth::xterm256,
                           ColourDepth::ansi16, ColourDepth::ansi8}) {
    std::set<std::pair<int, bool>> seen;
    for (int fg = 0; fg < 16; ++fg) {
      const CellLook look = cell_look(static_cast<uint8_t>(fg), depth, false);
      seen.insert({look.fg, look.bold});
    }
    EXPECT_EQ(seen.size(), 16u) << static_cast<int>(depth);
  }
}

TEST(TerminalColours, DosColourOrderBecomesAnsiOrder) {
  for (const auto depth : {ColourDepth::ansi16, ColourDepth::ansi8}) {
    EXPECT_EQ(cell_look(0x01, depth, false).fg, ANSI_BLUE);
    EXPECT_EQ(cell_look(0x04, depth, false).fg, ANSI_RED);
    EXPECT_EQ(cell_look(0x06, depth, false).fg, ANSI_YELLOW) << "brown is dark yellow";
    EXPECT_EQ(cell_look(0x30, depth, false).bg, ANSI_CYAN);
  }
  EXPECT_EQ(cell_look(0x0C, ColourDepth::ansi16, false).fg, ANSI_RED + 8);
  EXPECT_FALSE(cell_look(0x0C, ColourDepth::ansi16, false).bold);
  EXPECT_EQ(cell_look(0x0C, ColourDepth::ansi8, false).fg, ANSI_RED);
  EXPECT_TRUE(cell_look(0x0C, ColourDepth::ansi8, false).bold);
}

TEST(TerminalColours, ExactVgaWhereTheTerminalAllows) {
  EXPECT_EQ(cell_look(0x06, ColourDepth::direct, false).fg, 0xAA5500);
  EXPECT_EQ(cell_look(0x1E, ColourDepth::direct, false).bg, 0x0000AA);
  EXPECT_EQ(cell_look(0x1E, ColourDepth::vga_palette, false).fg, VGA_PALETTE_BASE + 14);
  EXPECT_EQ(nearest_xterm256({0xAA, 0x55, 0x00}), 130) << "brown, not yellow or red";
  EXPECT_EQ(nearest_xterm256({0xAA, 0xAA, 0xAA}), 248);
  EXPECT_EQ(nearest_xterm256({0xFF, 0xFF, 0xFF}), 231);
}

TEST(TerminalColours, BlinkBitBlinksAndNeverBrightensTheBackground) {
  for (const auto depth : ALL_DEPTHS) {
    const CellLook blinking = cell_look(0x9F, depth, false);
    const CellLook steady = cell_look(0x1F, depth, false);
    EXPECT_TRUE(blinking.blink);
    EXPECT_FALSE(steady.blink);
    EXPECT_EQ(blinking.bg, steady.bg);
  }
}

TEST(TerminalColours, MonochromeAdapterLooks) {
  const auto grey = cell_look(0x07, ColourDepth::ansi16, false);
  const auto mono = [](uint8_t attribute) { return cell_look(attribute, ColourDepth::ansi16, true); };
  EXPECT_EQ(mono(0x07), grey);
  EXPECT_EQ(mono(0x17), grey) << "only 70h is reverse video";
  EXPECT_TRUE(mono(0x01).underline);
  EXPECT_EQ(mono(0x01).fg, grey.fg);
  EXPECT_FALSE(mono(0x07).underline);
  EXPECT_EQ(mono(0x70).fg, 0);
  EXPECT_EQ(mono(0x70).bg, grey.fg);
  EXPECT_EQ(mono(0x00).fg, mono(0x00).bg) << "invisible";
  EXPECT_EQ(mono(0x0F).fg, cell_look(0x0F, ColourDepth::ansi16, false).fg);
}

TEST(TerminalColours, WithoutColourLightBackgroundsAreReverseVideo) {
  const auto plain = [](uint8_t attribute) { return cell_look(attribute, ColourDepth::none, false); };
  EXPECT_TRUE(plain(0x70).reverse);
  EXPECT_TRUE(plain(0x30).reverse);
  EXPECT_FALSE(plain(0x1F).reverse);
  EXPECT_FALSE(plain(0x07).reverse);
  EXPECT_TRUE(plain(0x1F).bold);
  EXPECT_EQ(plain(0x1F).fg, -1);
}

}  // namespace
}  // namespace rs::test
