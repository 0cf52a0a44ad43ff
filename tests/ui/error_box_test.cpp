#include <gtest/gtest.h>

#include <string>

#include "common/message_catalogue.h"
#include "common/options.h"
#include "support/home_fixture.h"
#include "ui/error_box.h"
#include "ui/ui_parts.h"

namespace rs::test {
namespace {

class ErrorReportsTest : public HomeTest<UiParts> {
 protected:
  void SetUp() override {
    load_built_messages();
    screen_init();
  }

  // The interior rows 1 and 2 of the error box, as the user saw them.
  std::pair<std::string, std::string> box_lines(size_t screen = 0) const {
    return {cells(screen_row(screens.at(screen), 13), 14, 50),
            cells(screen_row(screens.at(screen), 14), 14, 50)};
  }
};

TEST_F(ErrorReportsTest, ErrorBoxShowsTheTextOverMessage35AndClosesOnAKey) {
  const std::string before = pc().video.screen_text();
  type("x");
  error_box(msg(14), "-g");
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(cells(screen_row(screens[0], 11), 13, 52),
            "╔══════════════════════Error═══════════════════════╗");
  const auto [first, second] = box_lines();
  EXPECT_EQ(first, "                Unknown switch -g                 ");
  EXPECT_EQ(second, "              Press any key to go on              ");
  EXPECT_EQ(pc().video.screen_text(), before);
  EXPECT_EQ(ui_state().window_count, 0);
}

// A format from the message file is the user's text: unknown conversions and
// conversions without an argument are shown as they stand.
TEST_F(ErrorReportsTest, HostileFormatsAreShownLiterally) {
  type("xx");
  error_box("%n%s%s%s%s", "-g");
  error_box("%ld %c %x", "text");
  EXPECT_EQ(box_lines(0).first.find("%n-g%s%s%s"), 20u);
  EXPECT_NE(box_lines(1).first.find("%ld %c %x"), std::string::npos);
}

// The unsigned centring of a text wider than the box gives a large column,
// which the window brings back modulo its full width; texts are cut at 89
// characters.
TEST_F(ErrorReportsTest, QuirkLongTextsStartAtTheirReducedColumnAndAreCutAt89) {
  type("x");
  error_box(std::string(60, 'a') + std::string(40, 'b'));
  // 89 characters: (50 - 89) unsigned halved is 32748, and 32748 mod 51 is 6.
  // 44 letters fill the row, the other 45 wrap onto row 2, where message 35
  // is then written over them.
  const std::string& screen = screens.at(0);
  EXPECT_EQ(cells(screen_row(screen, 13), 14, 51),
            std::string(6, ' ') + std::string(44, 'a') + "║");
  EXPECT_EQ(cells(screen_row(screen, 14), 14, 51), std::string(14, 'a') + "Press any key to go on" +
                                                       std::string(9, 'b') + std::string(5, ' ') +
                                                       "║");
}

TEST_F(ErrorReportsTest, PrintLineWritesAtTheCursorInLightRedThenMovesToTheNextLine) {
  pc().video.set_cursor(5, 75);
  screen_print_line("!! Not enough memory - aborting !!");
  EXPECT_EQ(text_at(75, 5, 5), "!! No");
  EXPECT_EQ(pc().video.attr_at(75, 5), 0x0C);
  EXPECT_EQ(text_at(0, 6, 5), "     ");  // nothing beyond column 79
  EXPECT_EQ(pc().video.cursor_row(), 6);
  EXPECT_EQ(pc().video.cursor_col(), 0);
}

TEST_F(ErrorReportsTest, PrintLineUsesBrightWhiteOnMonochromeAndScrollsAtTheBottom) {
  pc().video.set_mode(7);
  pc().video.set_cursor(24, 0);
  screen_print_line("last");
  EXPECT_EQ(text_at(0, 23, 4), "last");
  EXPECT_EQ(pc().video.attr_at(0, 23), 0x0F);
  EXPECT_EQ(pc().video.cursor_row(), 24);
}

TEST_F(ErrorReportsTest, FatalMessageGoesToTheScreenOrTheMessageStream) {
  pc().video.set_cursor(2, 0);
  fatal_message("!! %s !!", "stop");
  fatal_message("plain %d", 7);
  EXPECT_EQ(text_at(0, 2, 10), "!! stop !!");
  EXPECT_EQ(text_at(0, 3, 7), "plain 7");
  EXPECT_EQ(printer.text(), "");

  message_state().message_stream_is_printer = true;
  fatal_message("!! %s !!", "stop");
  fatal_message("plain %d", 8);
  EXPECT_EQ(text_at(0, 4, 10), "!! stop !!");
  EXPECT_EQ(text_at(0, 5, 7), "       ");
  EXPECT_EQ(printer.text(), "!! stop !!\nplain 8\n");
}

}  // namespace
}  // namespace rs::test
