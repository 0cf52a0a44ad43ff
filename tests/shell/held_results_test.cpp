#include "shell/held_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_line.h"
#include "report/turn_results.h"
#include "support/shell_fixture.h"
#include "ui/window_layouts.h"

namespace rs::test {
namespace {

constexpr int INTERIOR_TOP = 3;  // the scan window's first interior row on the screen
constexpr int INTERIOR_LEFT = 15;
constexpr int INTERIOR_WIDTH = 51;
constexpr int CAPTION_ROW = 23;

class HeldResultsTest : public ShellTest {
 protected:
  void SetUp() override {
    load_catalogue();
    pc().keyboard.interactive = true;
    window_open(WindowName::scan, msg(52));
    window_caption(msg(97));
    window_goto(0, 1);
    turn_results_reset();
  }

  // Result lines as the walk writes them: "line 1", "line 2" ... made `width`
  // characters long with dots.
  static std::string line_text(int n, size_t width) {
    std::string text = "line " + std::to_string(n);
    if (width > text.size()) {
      text += ' ';
      text.resize(width, '.');
    }
    return text;
  }
  static void write_results(int count, size_t width = 0) {
    for (int n = 1; n <= count; ++n) report_line("%s%s", line_text(n, width), "\n");
  }

  // Holds the results with these keys typed, then one that closes the window.
  void hold_with(const std::vector<uint16_t>& scroll_keys) {
    for (const uint16_t key : scroll_keys) keys.add({{key, false}});
    type("x");
    screens.clear();
    ASSERT_EQ(run_program(hold_results), 0);
    EXPECT_EQ(screens.size(), scroll_keys.size() + 1) << "one wait a key";
  }

  // An interior row of a screen, its text without the blanks after it.
  static std::string row_of(const std::string& screen, int row) {
    std::string text = cells(screen_row(screen, INTERIOR_TOP + row), INTERIOR_LEFT, INTERIOR_WIDTH);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  static std::string caption_of(const std::string& screen) {
    const std::string row = screen_row(screen, CAPTION_ROW);
    const size_t from = row.find("╣ ");
    const size_t to = row.find(" ╠");
    return from == std::string::npos || to == std::string::npos ? "" : row.substr(from + 4, to - from - 4);
  }
  static std::string lines_caption(int first, int last, int of) {
    return "Lines " + std::to_string(first) + "-" + std::to_string(last) + " of " + std::to_string(of);
  }
};

// 40 finds, two lines each: the window shows the last 20 as the walk left
// them, and the keys reach back to the first.
TEST_F(HeldResultsTest, EveryResultLineOfTheTurnCanBeReadAgain) {
  write_results(80);
  hold_with({KEY_HOME, KEY_PAGE_DOWN, KEY_UP, KEY_END, KEY_DOWN, KEY_PAGE_UP, KEY_PAGE_UP, KEY_PAGE_UP, KEY_UP});
  struct Page {
    int top;  // the number of the line on the first row
    std::string caption;
  };
  const std::vector<Page> pages = {
      {62, "Scan done - press any key"},  // rows 0 to 18 of the walk's own output, the last row empty
      {1, lines_caption(1, 20, 80)},   {21, lines_caption(21, 40, 80)}, {20, lines_caption(20, 39, 80)},
      {61, lines_caption(61, 80, 80)}, {61, lines_caption(61, 80, 80)}, {41, lines_caption(41, 60, 80)},
      {21, lines_caption(21, 40, 80)}, {1, lines_caption(1, 20, 80)},   {1, lines_caption(1, 20, 80)},
  };
  ASSERT_EQ(screens.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(row_of(screens[i], 0), line_text(pages[i].top, 0)) << "screen " << i;
    EXPECT_EQ(caption_of(screens[i]), pages[i].caption) << "screen " << i;
  }
  EXPECT_EQ(row_of(screens[4], 19), "line 80");
  EXPECT_EQ(cells(screen_row(screens[1], INTERIOR_TOP), INTERIOR_LEFT - 1, 1), "║") << "the frame stays";
}

// A line longer than the window's width takes two rows, as the walk drew it.
TEST_F(HeldResultsTest, LongLinesTakeTheRowsTheWalkGaveThem) {
  write_results(30, 60);
  hold_with({KEY_HOME, KEY_PAGE_DOWN, KEY_END});
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_EQ(caption_of(screens[1]), lines_caption(1, 10, 30));
  EXPECT_EQ(row_of(screens[1], 0), line_text(1, 60).substr(0, INTERIOR_WIDTH));
  EXPECT_EQ(row_of(screens[1], 1), line_text(1, 60).substr(INTERIOR_WIDTH));
  EXPECT_EQ(row_of(screens[1], 18), line_text(10, 60).substr(0, INTERIOR_WIDTH));
  EXPECT_EQ(caption_of(screens[2]), lines_caption(11, 20, 30));
  EXPECT_EQ(caption_of(screens[3]), lines_caption(21, 30, 30));
}

// A turn with more lines than the window keeps numbers what it kept among
// all of them.
TEST_F(HeldResultsTest, OnlyTheLastLinesOfAVeryLongTurnAreKept) {
  const int count = static_cast<int>(KEPT_RESULT_LINES) + 5;
  write_results(count);
  EXPECT_EQ(turn_results().kept.size(), KEPT_RESULT_LINES);
  hold_with({KEY_HOME});
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(row_of(screens[1], 0), "line 6");
  EXPECT_EQ(caption_of(screens[1]), lines_caption(6, 25, count));
}

// Any key but those that scroll closes the window, extended keys too.
TEST_F(HeldResultsTest, AnotherExtendedKeyClosesIt) {
  write_results(3);
  keys.add({{KEY_F1, false}});
  screens.clear();
  ASSERT_EQ(run_program(hold_results), 0);
  EXPECT_EQ(screens.size(), 1u);
  EXPECT_EQ(keys.keys_read(), 1u) << "its scan code went with it";
}

// A scripted run keeps its waits: the screen is only handed to on_held, and
// no line is kept.
TEST_F(HeldResultsTest, AScriptedRunDoesNotWait) {
  pc().keyboard.interactive = false;
  write_results(3);
  EXPECT_TRUE(turn_results().kept.empty());
  int held = 0;
  pc().keyboard.on_held = [&] {
    ++held;
    EXPECT_TRUE(shows(pc().video.screen_text(), "line 3"));
  };
  screens.clear();
  ASSERT_EQ(run_program(hold_results), 0);
  EXPECT_EQ(held, 1);
  EXPECT_TRUE(screens.empty());
  EXPECT_EQ(caption_of(pc().video.screen_text()), msg(97)) << "the caption of the walk";
}

}  // namespace
}  // namespace rs::test
