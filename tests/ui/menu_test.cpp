/*
 * Drives menu_choose with scripted keys and checks the index it returns, the keys it read and the
 * cells it left on the screen. The fixture opens a window first, because a menu is drawn in the
 * current window and its position counts from that window's interior. Keys must be queued with
 * type before the call that reads them. The expected attribute bytes hold the background in the
 * high four bits and the foreground in the low four, so 14 on 5 is 0x5E.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen_fixture.h"
#include "ui/menu_choose.h"
#include "ui/screen.h"

namespace rs::test {
namespace {

struct KeyCase {
  const char* keys;
  int result;
};

// A window whose interior starts at screen column 5, row 3; white on blue.
class MenuTest : public ScreenTest {
 protected:
  MenuTest() { window_open(5, 3, 60, 14, "", ' ', 0, 7, 1, 7, 1, 15, 1); }

  // Puts the first item at interior column 2, row 1, which is screen column 7, row 4. Items stand
  // two rows apart in colour 0 on the window's background, with the bar in 14 on 5 and the hot
  // letter in colour 3.
  static int choose(const std::vector<std::string_view>& items, int columns, int rows,
                    int initial = 0) {
    const int count = static_cast<int>(items.size());
    return menu_choose(2, 1, items, count, columns, rows, 2, initial, 0, 14, 5, 3);
  }

  // Each script is typed to a fresh choice and read to its end.
  void expect_choices(std::span<const KeyCase> cases, const std::vector<std::string_view>& items,
                      int columns, int rows) {
    for (const KeyCase& c : cases) {
      type(c.keys);
      EXPECT_EQ(choose(items, columns, rows), c.result) << c.keys;
      // Catches a choice that ended before its last key; a key left over would also reach the next
      // case.
      EXPECT_TRUE(keys.exhausted()) << c.keys;
    }
  }
};

const std::vector<std::string_view> EIGHT{"One",  "Two", "Three", "Four",
                                          "Five", "Six", "Seven", "Eight"};
const std::vector<std::string_view> THREE{"Quit", "Retry", "Ignore"};
const std::vector<std::string_view> FIVE{"Alpha", "Beta", "Gamma", "Delta", "Eps"};

TEST_F(MenuTest, EnterAndEscAnswerAtOnce) {
  const struct {
    const char* keys;
    int initial;
    int result;
  } cases[] = {{"{ENTER}", 0, 0}, {"{ESC}", 0, -1}, {"{ENTER}", 5, 5}};
  for (const auto& c : cases) {
    type(c.keys);
    EXPECT_EQ(choose(EIGHT, 1, 8, c.initial), c.result) << c.keys;
  }
  EXPECT_EQ(keys.keys_read(), 3u);
}

TEST_F(MenuTest, InitialOutsideTheListStartsOnTheFirstItem) {
  for (const int initial : {-1, 8, 100}) {
    type("{ENTER}");
    EXPECT_EQ(choose(EIGHT, 1, 8, initial), 0) << initial;
  }
}

// The queued Enter would raise keys_read if one of the calls took it. The call without a window
// comes last because it needs the fixture's window closed.
TEST_F(MenuTest, NothingToChooseAnswersAsEscWithoutReadingAKey) {
  type("{ENTER}");
  EXPECT_EQ(menu_choose(2, 1, THREE, 0, 1, 1, 1, 0, 0, 14, 5, 3), -1) << "no items";
  EXPECT_EQ(menu_choose(2, 1, THREE, 3, 1, 0, 1, 0, 0, 14, 5, 3), -1) << "no rows";
  EXPECT_EQ(menu_choose(2, 1, {}, 3, 1, 3, 1, 0, 0, 14, 5, 3), -1) << "an empty item list";
  window_close();
  EXPECT_EQ(menu_choose(2, 1, THREE, 3, 3, 1, 1, 0, 0, 14, 5, 3), -1) << "no window";
  EXPECT_EQ(keys.keys_read(), 0u);
}

// Nine Downs in a list of eight stop at index 7, so the bar does not wrap round. A key that
// matches no item is read and ignored.
TEST_F(MenuTest, ArrowsInASingleColumnOfEight) {
  const KeyCase cases[] = {
      {"{UP}{ENTER}", 0},
      {"{DOWN}{DOWN}{ENTER}", 2},
      {"{DOWN}{DOWN}{DOWN}{DOWN}{DOWN}{DOWN}{DOWN}{DOWN}{DOWN}{ENTER}", 7},
      {"{DOWN}{UP}{UP}{ENTER}", 0},
      {"{RIGHT}{LEFT}{ENTER}", 0},
      {"{F1}{TAB}x{ENTER}", 0},
  };
  expect_choices(cases, EIGHT, 1, 8);
}

TEST_F(MenuTest, ArrowsInASingleRowOfThree) {
  const KeyCase cases[] = {
      {"{DOWN}{ENTER}", 1},
      {"{RIGHT}{ENTER}", 1},
      {"{DOWN}{DOWN}{DOWN}{ENTER}", 2},
      {"{RIGHT}{RIGHT}{RIGHT}{ENTER}", 2},
      {"{UP}{ENTER}", 0},
      {"{LEFT}{ENTER}", 0},
      {"{RIGHT}{RIGHT}{UP}{ENTER}", 1},
      {"{DOWN}{DOWN}{LEFT}{ENTER}", 1},
  };
  expect_choices(cases, THREE, 3, 1);
}

// Indexes run down the columns, so Right and Left move by the three rows and Down and Up by one:
// Right from 0 gives 3, Down then gives 4, and Left gives 1. A move to an index that does not
// exist leaves the bar in place.
TEST_F(MenuTest, ArrowsInTwoColumnsOfThreeHoldingFive) {
  const KeyCase cases[] = {
      {"{RIGHT}{DOWN}{DOWN}{ENTER}", 4},  // no sixth item below the fifth
      {"{DOWN}{DOWN}{DOWN}{ENTER}", 3},   // on from the bottom of the first column
      {"{DOWN}{DOWN}{RIGHT}{ENTER}", 2},  // nothing to the right of the third
      {"{RIGHT}{UP}{ENTER}", 2},
      {"{RIGHT}{DOWN}{LEFT}{ENTER}", 1},
      {"{RIGHT}{RIGHT}{ENTER}", 3},
  };
  expect_choices(cases, FIVE, 2, 3);
}

// keys_read tells a hot key from an ignored one: 1 means the first key answered and the Esc behind
// it stayed queued, 2 means it was passed over and Enter chose.
struct HotCase {
  std::vector<std::string_view> items;
  const char* keys;
  int result;
  size_t keys_read;
};

// Case does not matter, and among items with the same first character the last one wins: s gives
// Skip, not Save. The characters [, @ and ` work as hot keys, while ! and é (0x82 in code page
// 437) do not.
TEST_F(MenuTest, HotKeysPickByFirstCharacter) {
  const HotCase cases[] = {
      {{"Apple", "banana", "Cherry"}, "c{ESC}", 2, 1},
      {{"Apple", "banana", "Cherry"}, "B{ESC}", 1, 1},
      {{"Apple", "banana", "Cherry"}, "x{ENTER}", 0, 2},
      {{"Quit", "apple"}, "a{ESC}", 1, 1},
      {{"Save", "Skip", "Quit"}, "s{ESC}", 1, 1},
      {{"Quit", "1 one"}, "1{ESC}", 1, 1},
      {{"Quit", "[x] Box", "@home", "_under", "`tick"}, "[{ESC}", 1, 1},
      {{"Quit", "[x] Box", "@home", "_under", "`tick"}, "@{ESC}", 2, 1},
      {{"Quit", "[x] Box", "@home", "_under", "`tick"}, "`{ESC}", 4, 1},
      {{"Quit", "!bang"}, "!{ENTER}", 0, 2},
      {{"Quit", "\x82t\x82"}, "é{ENTER}", 0, 2},
  };
  for (const HotCase& c : cases) {
    const size_t before = keys.keys_read();
    type(c.keys);
    EXPECT_EQ(choose(c.items, static_cast<int>(c.items.size()), 1), c.result) << c.keys;
    EXPECT_EQ(keys.keys_read() - before, c.keys_read) << c.keys;
    // The Esc left over after a hot key that answered at once.
    while (!keys.exhausted()) pc().keyboard.read_key();
  }
}

// Delta, index 3, heads the second column, 15 cells to the right of the first: screen column 22
// against 7.
TEST_F(MenuTest, ItemsStandInColumnsWithTheBarExactlyAsWideAsTheText) {
  type("{DOWN}{ENTER}");
  EXPECT_EQ(choose(FIVE, 2, 3), 1);
  EXPECT_EQ(text_at(5, 4, 22), "  Alpha          Delta");
  EXPECT_EQ(text_at(5, 6, 20), "  Beta           Eps");
  EXPECT_EQ(text_at(5, 8, 7), "  Gamma");
  // The item left behind: hot first letter, the rest in the item colour.
  EXPECT_EQ(pc().video.attr_at(7, 4), 0x13);
  EXPECT_EQ(pc().video.attr_at(8, 4), 0x10);
  // The bar covers "Beta" and nothing more.
  for (int col = 7; col < 11; ++col) EXPECT_EQ(pc().video.attr_at(col, 6), 0x5E) << col;
  EXPECT_EQ(pc().video.attr_at(11, 6), 0x17);
}

TEST_F(MenuTest, HotKeyRedrawsTheBarOnTheItemItPicks) {
  type("e");
  EXPECT_EQ(choose(FIVE, 2, 3), 4);
  EXPECT_EQ(pc().video.attr_at(7, 4), 0x13);
  EXPECT_EQ(pc().video.attr_at(22, 6), 0x5E);
}

// The bracket does pick its item as a hot key, yet it is drawn in the plain item colour 0x10; the
// digit gets the hot colour 0x13.
TEST_F(MenuTest, FirstCharacterThatIsNoLetterOrDigitIsNotHighlighted) {
  type("{ENTER}");
  choose({"Quit", "[x] Box", "9 lives"}, 3, 1);
  EXPECT_EQ(pc().video.attr_at(22, 4), 0x10);
  EXPECT_EQ(pc().video.attr_at(37, 4), 0x13);
}

TEST_F(MenuTest, CursorIsHiddenWhileChoosingAndPutBackAfter) {
  for (const char* ending : {"{DOWN}{ENTER}", "{ESC}", "r"}) {
    for (const bool hidden_before : {true, false}) {
      if (hidden_before) {
        cursor_hide();
      } else {
        cursor_show();
      }
      bool hidden_while_waiting = false;
      // The state during the choice has to be sampled from inside the wait for a key, since
      // menu_choose has put the cursor back by the time it returns.
      pc().keyboard.on_wait = [&] { hidden_while_waiting = pc().video.cursor_hidden(); };
      type(ending);
      choose(THREE, 3, 1);
      EXPECT_TRUE(hidden_while_waiting) << ending;
      EXPECT_EQ(pc().video.cursor_hidden(), hidden_before) << ending;
      EXPECT_EQ(ui_state().screen.cursor_visible, !hidden_before) << ending;
    }
  }
}

struct MonoBarCase {
  int window_fg;
  int window_bg;
  int sel_fg;
  int sel_bg;
  uint8_t bar;
};

// In colour these selection values would give 0x5E, 0xD7 and 0x04, so a bar that used them would
// fail in each case.
TEST_F(MenuTest, MonochromeBarIsTheInverseOfTheWindow) {
  use_monochrome();
  const MonoBarCase cases[] = {
      {0, 7, 14, 5, 0x0F},
      {7, 0, 7, 5 + 128, 0xF0},
      {15, 4, 4, 0, 0x07},
  };
  for (const MonoBarCase& c : cases) {
    window_open(5, 3, 60, 14, "", ' ', 0, 7, 0, c.window_fg, c.window_bg, 7, 0);
    type("{ENTER}");
    menu_choose(2, 1, THREE, 3, 3, 1, 2, 0, 0, c.sel_fg, c.sel_bg, 14);
    EXPECT_EQ(pc().video.attr_at(7, 4), c.bar) << c.window_fg << " on " << c.window_bg;
    window_close();
  }
}

// This window lies over the fixture's, and the menu counts from its interior: column 2, row 4 is
// screen column 22, row 16, the last interior row.
TEST_F(MenuTest, DiskErrorPromptLayout) {
  window_open(20, 12, 40, 5, "Disk error", ' ', 3, 14, 4, 15, 4, 14, 4);
  const KeyCase cases[] = {
      {"{ENTER}", 0},
      {"{RIGHT}{RIGHT}{ENTER}", 2},
      {"{RIGHT}{RIGHT}{RIGHT}{ENTER}", 2},
      {"r", 1},
      {"{ESC}", -1},
  };
  for (const KeyCase& c : cases) {
    type(c.keys);
    EXPECT_EQ(menu_choose(2, 4, THREE, 3, 3, 1, 2, 0, 0, 4, 0, 14), c.result) << c.keys;
  }
  // Answering at once leaves the bar on Quit in 4 on 0; the other items show hot letter 14 and
  // text 0 on the window's background 4.
  type("{ENTER}");
  menu_choose(2, 4, THREE, 3, 3, 1, 2, 0, 0, 4, 0, 14);
  EXPECT_EQ(text_at(20, 16, 40), "  Quit           Retry          Ignore  ");
  EXPECT_EQ(pc().video.attr_at(22, 16), 0x04);
  EXPECT_EQ(pc().video.attr_at(37, 16), 0x4E);
  EXPECT_EQ(pc().video.attr_at(38, 16), 0x40);
  EXPECT_EQ(pc().video.attr_at(52, 16), 0x4E);
}

}  // namespace
}  // namespace rs::test
