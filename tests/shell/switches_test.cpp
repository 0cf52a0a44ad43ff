#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command_words.h"
#include "common/message_catalogue.h"
#include "common/options.h"
#include "common/report_streams.h"
#include "shell/switches.h"
#include "support/shell_fixture.h"
#include "ui/window_layouts.h"

namespace rs::test {
namespace {

class SwitchesTest : public ShellTest {
 protected:
  // The path words of the cases name things that exist, so that the walk
  // after the switches has nothing to complain about.
  void SetUp() override {
    drive_c->add_directory("DOS");
    drive_c->add_file("X", {});
    drive_c->add_file("B", {});
    start_run();
  }

  // The state of a run at its first turn, inside the scan window.
  void start_run() {
    restart();
    load_catalogue();
    screen_init();
    window_open(WindowName::scan, msg(52));
  }

  // Splits a typed line into the command words and reads its switches, as a
  // turn does; one key is typed for every error box expected.
  void parse_line(std::string_view line, size_t error_boxes = 0) {
    auto& typed = options_state().typed_line;
    typed.fill('\0');
    line.copy(typed.data(), typed.size() - 1);
    command_words().word_count = split_typed_line();
    for (size_t i = 0; i < error_boxes; ++i) type(" ");
    screens.clear();
    ASSERT_EQ(run_program([] { parse_switches(command_words().word_count, command_words()); }), 0);
  }

  // The flags that are on, in a fixed order of letters.
  static std::string flags() {
    const ScanOptions& o = scan_options();
    std::string on;
    const std::pair<bool, char> all[] = {
        {o.show_dirs, 'D'},   {o.show_files, 'F'}, {o.ask_settings, 'H'},
        {o.show_hidden, 'I'}, {o.to_printer, 'P'}, {o.summary, 'S'},
        {o.to_report, 'W'},   {o.all_files, 'A'},  {o.repair, 'R'}};
    for (const auto& [set, letter] : all) {
      if (set) on += letter;
    }
    return on;
  }

  static std::vector<std::string> remaining_words() {
    std::vector<std::string> words;
    for (int i = 1; i < COMMAND_WORD_SLOTS; ++i) {
      if (command_words().slots[i]) words.push_back(*command_words().slots[i]);
    }
    return words;
  }

  // The first line of every error box shown, without the centring blanks.
  std::vector<std::string> error_texts() const {
    std::vector<std::string> texts;
    for (const std::string& screen : screens) {
      std::string line = cells(screen_row(screen, 13), 14, 50);
      line.erase(0, line.find_first_not_of(' '));
      line.erase(line.find_last_not_of(' ') + 1);
      texts.push_back(line);
    }
    return texts;
  }
};

struct SwitchCase {
  std::string_view line;
  std::string_view flags;
  std::vector<std::string> words;
  std::vector<std::string> errors;
};

// Every case is the first command line of a run, the dialog untouched.
TEST_F(SwitchesTest, FirstCommandLines) {
  const SwitchCase cases[] = {
      {"", "DFSA", {}, {}},
      {"-p", "DPSA", {}, {}},
      {"-e", "DS", {}, {}},
      {"-e -a", "DSA", {}, {}},
      {"-a -e", "DS", {}, {}},
      {"-a-d", "DSA", {}, {}},
      {"/a/d", "DSA", {}, {}},
      {"-ad", "DSA", {"-AD"}, {"Path not found: -AD"}},
      // An unknown letter counts as no switch, so the defaults of a first
      // command line without switches are raised over the reset.
      {"-g", "DFSA", {}, {"Unknown switch -g"}},
      {"-a-g", "DSA", {}, {"Unknown switch -g"}},
      {"-", "DFSA", {}, {"Unknown switch -"}},
      {"-a/", "DSA", {}, {"Unknown switch /"}},
      {"-gx", "DFSA", {"-GX"}, {"Unknown switch -gx", "Path not found: -GX"}},
      {"-a-h", "DSA", {}, {}},
      {"-H", "DHSA", {}, {}},
      {"/h", "DHSA", {}, {}},
      {"C:\\DOS -s", "DSA", {"C:\\DOS"}, {}},
      {"a: b", "DFSA", {"A:", "B"}, {}},
      {"-r -i -f", "DFISAR", {}, {}},
      {"-c-n-t-v-b", "DSA", {}, {}},
      {"  -s   x  ", "DSA", {"X"}, {}},
      {"-x -y", "DFSA", {}, {"Unknown switch -x", "Unknown switch -y"}},
  };
  for (const SwitchCase& c : cases) {
    start_run();
    parse_line(c.line, c.errors.size());
    EXPECT_EQ(flags(), c.flags) << c.line;
    EXPECT_EQ(remaining_words(), c.words) << c.line;
    EXPECT_EQ(error_texts(), c.errors) << c.line;
    EXPECT_FALSE(scan_options().first_parse) << c.line;
  }
}

TEST_F(SwitchesTest, PrinterSwitchAlsoSendsPlainMessagesToThePrinter) {
  parse_line("-p");
  EXPECT_TRUE(message_state().message_stream_is_printer);
}

TEST_F(SwitchesTest, LaterCommandLineWithoutSwitchesKeepsTheOptionsAndAddsDirectoriesAndSummary) {
  parse_line("-i");
  EXPECT_EQ(flags(), "DISA");
  scan_options().show_dirs = false;
  scan_options().summary = false;
  parse_line("x");
  EXPECT_EQ(flags(), "DISA");
}

TEST_F(SwitchesTest, AfterTheDialogWasUsedNoDefaultsAreAdded) {
  scan_options().dialog_untouched = false;
  scan_options().show_hidden = true;
  parse_line("x");
  EXPECT_EQ(flags(), "I");
  parse_line("-s");
  EXPECT_EQ(flags(), "SA");
}

TEST_F(SwitchesTest, ReportFileIsOpenedOnceAndKeepsEveryTurn) {
  ASSERT_TRUE(report_file.open());
  ASSERT_TRUE(report_file.write("old contents\r\n"));
  report_file.close();
  parse_line("-w");
  EXPECT_EQ(flags(), "DSWA");
  report_file_write("first turn\n");
  parse_line("-w");
  report_file_write("second turn\n");
  ASSERT_TRUE(options_state().report_file_open);
  close_report_file();
  EXPECT_FALSE(report_file.is_open());
  EXPECT_EQ(report_file.text(), "first turn\r\nsecond turn\r\n");
}

// The report file is the PC's own, outside the drives: the current drive is
// never written for it.
TEST_F(SwitchesTest, ReportFileIsNotWrittenIntoTheCurrentDrive) {
  drive_c->set_write_protected(true);
  parse_line("-w");
  EXPECT_EQ(flags(), "DSWA");
  EXPECT_TRUE(report_file.is_open());
  EXPECT_FALSE(drive_c->content("VIRUS.DAT"));
}

TEST_F(SwitchesTest, ReportFileThatCannotBeOpenedShowsMessage53AndLeavesTheReportOff) {
  report_file.set_refused(true);
  parse_line("-w", 1);
  EXPECT_EQ(error_texts(), std::vector<std::string>{"Cannot open the report file VIRUS.DAT"});
  EXPECT_EQ(flags(), "DSA");

  // The dialog turned the report on: the scan tries to open it.
  scan_options().dialog_untouched = false;
  scan_options().to_report = true;
  parse_line("", 1);
  EXPECT_EQ(error_texts(), std::vector<std::string>{"Cannot open the report file VIRUS.DAT"});
  EXPECT_EQ(flags(), "DSA");
  EXPECT_FALSE(options_state().report_file_open);
}

TEST_F(SwitchesTest, ReportTurnedOnInTheDialogIsOpenedAtTheNextScan) {
  scan_options().dialog_untouched = false;
  scan_options().to_report = true;
  parse_line("x");
  EXPECT_TRUE(options_state().report_file_open);
  EXPECT_TRUE(report_file.is_open());
}

}  // namespace
}  // namespace rs::test
