#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "common/command_words.h"
#include "common/options.h"
#include "shell/program.h"
#include "shell/prompt.h"
#include "shell/switches.h"
#include "support/shell_fixture.h"

namespace rs::test {
namespace {

class PromptTest : public ShellTest {
 protected:
  void SetUp() override {
    load_catalogue();
    screen_init();
    cursor_hide();
  }

  std::vector<std::string> words() const {
    std::vector<std::string> found;
    for (int i = 1; i < command_words().word_count; ++i)
      found.push_back(command_words().slots[i].value_or("?"));
    return found;
  }
};

// The settings window's interior starts at screen column 17, row 7; the
// check marks stand in interior column 1 of rows 3 to 10.
constexpr int MARK_COL = 18;
constexpr int FIRST_ITEM_ROW = 10;

std::string check_marks(const std::string& screen) {
  std::string marks;
  for (int item = 0; item < 8; ++item) {
    const std::string cell = cells(screen_row(screen, FIRST_ITEM_ROW + item), MARK_COL, 1);
    marks += cell == "√" ? 'x' : cell == " " ? '.' : '?';
  }
  return marks;
}

TEST_F(PromptTest, SettingsDialogTogglesTheChosenItemAndKeepsItSelected) {
  raise_defaults();
  std::vector<uint8_t> mark_attributes;
  std::vector<uint8_t> item3_attributes;
  pc().keyboard.on_wait = [&] {
    screens.push_back(pc().video.screen_text());
    mark_attributes.push_back(pc().video.attr_at(MARK_COL, FIRST_ITEM_ROW));
    item3_attributes.push_back(pc().video.attr_at(20, FIRST_ITEM_ROW + 2));
  };
  type("{DOWN}{DOWN}{ENTER}{ENTER}{UP}{ENTER}h{ESC}");
  ASSERT_EQ(run_program(settings_dialog), 0);

  ASSERT_EQ(screens.size(), 8u);
  const std::string expected[] = {
      "xx...x.x",  // start: directories, files, summary and all files
      "xx...x.x", "xx...x.x",
      "xxx..x.x",  // Enter on item 3
      "xx...x.x",  // Enter again on the same item
      "xx...x.x",
      "x....x.x",  // Up, Enter: item 2
      "x..x.x.x",  // the hot letter of item 4
  };
  for (size_t i = 0; i < screens.size(); ++i)
    EXPECT_EQ(check_marks(screens[i]), expected[i]) << "before key " << i;
  EXPECT_EQ(mark_attributes[0], 0x24);   // red on the dialog's green
  EXPECT_EQ(item3_attributes[3], 0x5E);  // the bar stayed on the item just toggled
  EXPECT_EQ(item3_attributes[2], 0x5E);
  EXPECT_EQ(item3_attributes[6], 0x23);  // and moved with Up to item 2: its hot letter again

  const std::string& first = screens[0];
  EXPECT_TRUE(shows(screen_row(first, 6), "Settings"));
  EXPECT_TRUE(shows(screen_row(first, 8), "Choose an option and press Enter to switch it"));
  EXPECT_TRUE(shows(screen_row(first, 9), "on or off; a check mark shows it is on."));
  EXPECT_TRUE(shows(screen_row(first, 10), "Directories listed"));
  EXPECT_TRUE(shows(screen_row(first, 17), "Every file, not only programs"));
  EXPECT_TRUE(shows(screen_row(first, 19), "Enter switches an option, Esc closes"));

  const ScanOptions& o = scan_options();
  EXPECT_TRUE(o.show_dirs && !o.show_files && !o.ask_settings && o.show_hidden && o.summary &&
              o.all_files);
  EXPECT_FALSE(o.dialog_untouched);
  EXPECT_EQ(ui_state().window_count, 0);
}

TEST_F(PromptTest, EscWithoutAToggleLeavesTheDialogUntouched) {
  type("{DOWN}{ESC}");
  ASSERT_EQ(run_program(settings_dialog), 0);
  EXPECT_TRUE(scan_options().dialog_untouched);
  EXPECT_EQ(check_marks(screens[0]), "........");
}

// The dialog's printer and report items change only their flags: the plain
// messages keep going to the screen and no report file is opened.
TEST_F(PromptTest, PrinterAndReportItemsOnlyToggleTheirFlags) {
  type("pr{ESC}");
  ASSERT_EQ(run_program(settings_dialog), 0);
  EXPECT_TRUE(scan_options().to_printer);
  EXPECT_TRUE(scan_options().to_report);
  EXPECT_FALSE(message_state().message_stream_is_printer);
  EXPECT_FALSE(options_state().report_file_open);
  EXPECT_FALSE(report_file.is_open());
}

TEST_F(PromptTest, FirstPromptOfARunReadsALineWithoutOfferingTheChoice) {
  const std::string before = pc().video.screen_text();
  type("a: -s{ENTER}");
  int answer = -2;
  ASSERT_EQ(run_program([&] { answer = prompt_command_line(); }), 0);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(words(), (std::vector<std::string>{"a:", "-s"}));
  const std::string& first = screens.front();
  // The line entry covers the prompt window but for its top frame line.
  EXPECT_EQ(cells(screen_row(first, 16), 24, 32), "┌" + repeat("─", 30) + "┐");
  EXPECT_TRUE(shows(screen_row(first, 19), "Drives, paths and switches:"));
  EXPECT_FALSE(shows(first, "New scan"));
  EXPECT_EQ(cells(screen_row(screens.back(), 21), 20, 7), " a: -s ");
  EXPECT_EQ(pc().video.screen_text(), before);
}

// The host sees every typed word and may put a drive's path in its place.
TEST_F(PromptTest, TypedWordsReachTheHostWhichMayReplaceThem) {
  std::vector<std::string> seen;
  pc().host.on_typed_word = [&](std::string& word) {
    seen.push_back(word);
    if (word == "./games") word = "D:\\";
  };
  type("./games   -s{ENTER}");
  int answer = -2;
  ASSERT_EQ(run_program([&] { answer = prompt_command_line(); }), 0);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"./games", "-s"}));
  EXPECT_EQ(words(), (std::vector<std::string>{"D:\\", "-s"}));
}

struct ChoiceCase {
  std::string_view keys;
  int answer;
  std::vector<std::string> words;
};

TEST_F(PromptTest, LaterPromptsOfferToGoOnOrQuit) {
  const ChoiceCase cases[] = {
      {"{ENTER}x y{ENTER}", 0, {"x", "y"}},
      {"n   {ENTER}", 0, {}},
      {"{RIGHT}{ENTER}", 1, {"old"}},
      {"q", 1, {"old"}},
      {"{ESC}", -1, {"old"}},
  };
  for (const ChoiceCase& c : cases) {
    shell_state().passes = 1;
    const char* const start[] = {"Z:\\RETROSCN.EXE", "old"};
    copy_command_words(2, start);
    screens.clear();
    type(c.keys);
    int answer = -2;
    ASSERT_EQ(run_program([&] { answer = prompt_command_line(); }), 0) << c.keys;
    EXPECT_EQ(answer, c.answer) << c.keys;
    EXPECT_EQ(words(), c.words) << c.keys;
    EXPECT_EQ(cells(screen_row(screens.front(), 20), 30, 19), "New scan       Quit") << c.keys;
    EXPECT_EQ(ui_state().window_count, 0);
  }
}

}  // namespace
}  // namespace rs::test
