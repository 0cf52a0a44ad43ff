#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "doubles/scripted_engine.h"
#include "report/report_fixture.h"
#include "report/summary.h"

namespace rs::test {
namespace {

// The summary window's interior starts at screen column 5, row 10; its lines
// from interior row 1. The hit list's interior starts at column 40, row 3.
constexpr int SUMMARY_COL = 5;
constexpr int SUMMARY_FIRST_LINE = 11;
constexpr int LIST_COL = 40;
constexpr int LIST_FIRST_LINE = 4;
constexpr int INTERIOR_WIDTH = 35;

const std::vector<std::string> SIX_LINES = {
    "Directories examined             3", "Files examined                  10",
    "Hidden, system, labels           1", "Program files                    4",
    "Infected files                   0", "Infected boot sectors            0"};

std::string padded(std::string text) {
  text.resize(INTERIOR_WIDTH, ' ');
  return text;
}

class SummaryTest : public ReportTest {
 protected:
  static void count(uint32_t infected, uint16_t boot) {
    auto& tallies = scan_tallies();
    tallies.directories = 3;
    tallies.files = 10;
    tallies.hidden = 1;
    tallies.programs = 4;
    tallies.infected = infected;
    tallies.boot_infections = boot;
  }

  static void hit(int entry, uint16_t times) { scan_tallies().hits[entry].count = times; }

  std::vector<std::string> summary_lines(const std::string& screen) const {
    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i) lines.push_back(cells(screen, SUMMARY_COL, SUMMARY_FIRST_LINE + i, INTERIOR_WIDTH));
    return lines;
  }
};

TEST_F(SummaryTest, TurnWithoutInfectionsShowsTheCountsUntilAKey) {
  scan_options().all_files = true;
  count(0, 0);
  const std::string before = pc().video.screen_text();
  type("x");
  ASSERT_EQ(run_program(show_summary), 0);

  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(keys.exhausted());
  std::vector<std::string> expected;
  for (const auto& line : SIX_LINES) expected.push_back(padded(line));
  EXPECT_EQ(summary_lines(screens[0]), expected);
  EXPECT_EQ(cells(screens[0], SUMMARY_COL, SUMMARY_FIRST_LINE - 1, INTERIOR_WIDTH), padded(""));
  EXPECT_NE(screens[0].find("Scan summary"), std::string::npos);
  EXPECT_NE(cells(screens[0], 4, 18, 37).find("Press any key"), std::string::npos);
  EXPECT_EQ(screens[0].find("Viruses found"), std::string::npos);
  EXPECT_EQ(ui_state().window_count, 0);
  EXPECT_EQ(pc().video.screen_text(), before);
}

TEST_F(SummaryTest, WithoutAllFilesTheFilesLineShowsThePrograms) {
  scan_options().all_files = false;
  count(0, 0);
  type("x");
  ASSERT_EQ(run_program(show_summary), 0);
  ASSERT_EQ(screens.size(), 1u);
  const auto lines = summary_lines(screens[0]);
  EXPECT_EQ(lines[1], padded("Files examined                   4"));
  EXPECT_EQ(lines[3], padded("Program files                    4"));
  EXPECT_EQ(scan_tallies().files, 4u);
}

struct PagingCase {
  const char* name;
  std::vector<int> entries;  // hit-table entries with one hit each
  size_t waits;
};

TEST_F(SummaryTest, HitListPausesEverySeventeenLines) {
  auto entries_from = [](int first, int count, std::vector<int> more = {}) {
    std::vector<int> entries;
    for (int i = 0; i < count; ++i) entries.push_back(first + i);
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
  };
  const std::vector<PagingCase> cases{
      {"one virus", {5}, 1},
      {"seventeen viruses", entries_from(0, 17), 1},
      {"seventeen file viruses and a boot virus", entries_from(0, 17, {73}), 2},
      {"thirty-four viruses", entries_from(40, 33, {73}), 2},
      {"thirty-five viruses", entries_from(40, 33, {73, 79}), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scan_tallies() = ScanTallies{};
    reset_hits();
    screens.clear();
    count(static_cast<uint32_t>(c.entries.size()), 0);
    for (const int entry : c.entries) hit(entry, 1);
    type(std::string(c.waits, 'x'));
    ASSERT_EQ(run_program(show_summary), 0);
    EXPECT_EQ(screens.size(), c.waits);
    EXPECT_TRUE(keys.exhausted());
    EXPECT_EQ(ui_state().window_count, 0);
  }
}

TEST_F(SummaryTest, EighteenthLineWaitsForTheKeyAfterTheSeventeenth) {
  count(17, 1);
  for (int entry = 0; entry < 17; ++entry) hit(entry, static_cast<uint16_t>(entry + 1));
  hit(73, 1);
  type("xx");
  ASSERT_EQ(run_program(show_summary), 0);
  ASSERT_EQ(screens.size(), 2u);
  for (int line = 0; line < 17; ++line) {
    const std::string expected = std::string(msg(104 + line)) + ": " + std::to_string(line + 1);
    EXPECT_EQ(cells(screens[0], LIST_COL, LIST_FIRST_LINE + line, INTERIOR_WIDTH), padded(expected));
  }
  EXPECT_EQ(cells(screens[0], LIST_COL, LIST_FIRST_LINE + 17, INTERIOR_WIDTH), padded(""));
  // The 18th line fills the last interior row; its line feed scrolls the list up one row.
  EXPECT_EQ(cells(screens[1], LIST_COL, LIST_FIRST_LINE + 15, INTERIOR_WIDTH),
            padded(std::string(msg(104 + 16)) + ": 17"));
  EXPECT_EQ(cells(screens[1], LIST_COL, LIST_FIRST_LINE + 16, INTERIOR_WIDTH), padded("Boot virus 1: 1"));
  EXPECT_NE(cells(screens[0], 39, 22, 37).find("Press any key"), std::string::npos);
}

TEST_F(SummaryTest, BootInfectionAloneOpensTheHitList) {
  count(0, 1);
  hit(FIRST_BOOT_HIT, 1);
  type("x");
  ASSERT_EQ(run_program(show_summary), 0);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find("Viruses found"), std::string::npos);
  EXPECT_EQ(cells(screens[0], LIST_COL, LIST_FIRST_LINE, INTERIOR_WIDTH), padded("Boot virus 1: 1"));
}

TEST_F(SummaryTest, PrinterAndReportFileReceiveTheSameSequence) {
  copies_on(true, true);
  scan_options().all_files = true;
  count(2, 1);
  hit(5, 2);
  hit(73, 1);
  type("x");
  ASSERT_EQ(run_program(show_summary), 0);

  std::string lines;
  for (auto line : SIX_LINES) {
    if (line.starts_with("Infected files")) line = "Infected files                   2";
    if (line.starts_with("Infected boot")) line = "Infected boot sectors            1";
    lines += line + "\n";
  }
  const std::string expected = "\nScan summary\n\n" + lines + "\nViruses found\n\n" +
                               std::string(msg(109)) + ": 2\n" + "Boot virus 1: 1\n";
  EXPECT_EQ(printer.text(), expected);
  EXPECT_EQ(report_text(), expected);
}

TEST_F(SummaryTest, CopiesWithoutInfectionsEndAfterTheCounts) {
  copies_on(true, false);
  scan_options().all_files = true;
  count(0, 0);
  type("x");
  ASSERT_EQ(run_program(show_summary), 0);
  std::string expected = "\nScan summary\n\n";
  for (const auto& line : SIX_LINES) expected += line + "\n";
  EXPECT_EQ(printer.text(), expected);
  EXPECT_FALSE(report_file.is_open());
  EXPECT_EQ(report_file.text(), "");
}

// With switch R a seventh line counts the boot sectors restored, in a window
// one row taller, and on the printer too.
TEST_F(SummaryTest, WithSwitchRTheRestoredBootSectorsAreCounted) {
  copies_on(true, false);
  scan_options().all_files = true;
  scan_options().repair = true;
  count(0, 0);
  scan_tallies().boot_restores = 1;
  type("x");
  ASSERT_EQ(run_program(show_summary), 0);
  ASSERT_EQ(screens.size(), 1u);
  std::vector<std::string> expected;
  for (const auto& line : SIX_LINES) expected.push_back(padded(line));
  EXPECT_EQ(summary_lines(screens[0]), expected);
  EXPECT_EQ(cells(screens[0], SUMMARY_COL, SUMMARY_FIRST_LINE + 6, INTERIOR_WIDTH),
            padded("Restored boot sectors            1"));
  EXPECT_EQ(cells(screens[0], SUMMARY_COL, SUMMARY_FIRST_LINE + 7, INTERIOR_WIDTH), padded(""));
  EXPECT_NE(cells(screens[0], 4, 19, 37).find("Press any key"), std::string::npos) << screens[0];
  std::string printed = "\nScan summary\n\n";
  for (const auto& line : SIX_LINES) printed += line + "\n";
  EXPECT_EQ(printer.text(), printed + "Restored boot sectors            1\n");
}

// With another engine asked for, a line counts its finds, and its hits
// follow the table's in the list, on the same pages of 17 lines.
TEST_F(SummaryTest, OtherEnginesFindsAreCountedAndListedAfterTheTables) {
  pc().host.add_engine(std::make_unique<ScriptedEngine>());
  copies_on(true, false);
  scan_options().all_files = true;
  count(16, 0);
  for (int entry = 0; entry < 16; ++entry) hit(entry, 1);
  auto& tallies = scan_tallies();
  tallies.engine_finds = 3;
  tallies.engine_hits = {{"YARA", "Planted", 2}, {"clamd", "Test.Sample-1.UNOFFICIAL", 1}};
  type("xx");
  ASSERT_EQ(run_program(show_summary), 0);
  ASSERT_EQ(screens.size(), 2u) << "the 18th line of the list waits for a key";
  // The list's frame covers the summary's last column.
  EXPECT_EQ(cells(screens[0], SUMMARY_COL, SUMMARY_FIRST_LINE + 6, INTERIOR_WIDTH - 1),
            "Other engines' finds             3");
  EXPECT_EQ(cells(screens[0], LIST_COL, LIST_FIRST_LINE + 16, INTERIOR_WIDTH), padded("Planted (YARA): 2"));
  EXPECT_NE(screens[1].find("Test.Sample-1.UNOFFICIAL (clamd): 1"), std::string::npos) << screens[1];
  EXPECT_TRUE(printer.text().ends_with(std::string(msg(104 + 15)) +
                                       ": 1\nPlanted (YARA): 2\nTest.Sample-1.UNOFFICIAL (clamd): 1\n"))
      << printer.text();

  // Their finds alone open the list; reset with the hits of the turn.
  screens.clear();
  count(0, 0);
  reset_hits();
  tallies.engine_finds = 1;
  tallies.engine_hits = {{"ClamAV", "Test.Body-1.UNOFFICIAL", 1}};
  type("x");
  ASSERT_EQ(run_program(show_summary), 0);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(cells(screens[0], LIST_COL, LIST_FIRST_LINE, INTERIOR_WIDTH), padded("Test.Body-1.UNOFFICIAL (ClamAV): 1"));
  reset_hits();
  EXPECT_EQ(tallies.engine_finds, 0u);
  EXPECT_TRUE(tallies.engine_hits.empty());
}

TEST_F(SummaryTest, ResetsLeaveWhatOthersCount) {
  auto& tallies = scan_tallies();
  count(2, 3);
  hit(5, 9);
  reset_tallies();
  EXPECT_EQ(tallies.directories + tallies.files + tallies.hidden + tallies.programs + tallies.infected, 0u);
  EXPECT_EQ(tallies.boot_infections, 3);
  EXPECT_EQ(tallies.hits[5].count, 9);

  reset_hits();
  for (int i = 0; i < VIRUS_HIT_COUNT; ++i) {
    EXPECT_EQ(tallies.hits[i].count, 0) << i;
    EXPECT_EQ(tallies.hits[i].name, msg(104 + i)) << i;
  }
  EXPECT_EQ(tallies.hits[FIRST_BOOT_HIT].name, "Boot virus 1");
}

}  // namespace
}  // namespace rs::test
