// Scans of host folders through the program: the result lines, the summary
// and the list of viruses on the screen, in the report file and on the printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "scan/virus_table.h"

namespace rs::test {
namespace {

struct InfectedFile {
  const char* host_path;
  const char* dos_path;
  int row;
};

class FileScanTest : public EndToEndTest {
 protected:
  // A tree of folders, clean files and files infected by three viruses, one
  // of them twice; listed in an order that differs from the virus table's.
  const std::vector<InfectedFile> infected = {
      {"a.com", "C:\\A.COM", 40},
      {"games/b.com", "C:\\GAMES\\B.COM", 5},
      {"games/c.com", "C:\\GAMES\\C.COM", 40},
      {"games/deep/d.com", "C:\\GAMES\\DEEP\\D.COM", 24},
  };

  void plant_tree() const {
    c_drive.folder("empty");
    c_drive.folder("games");
    c_drive.folder("games/deep");
    c_drive.write("clean.com", {0xC3});
    c_drive.write("readme.txt", {'h', 'i'});
    c_drive.write("games/deep/notes", {'x'});
    for (const auto& file : infected) c_drive.write(file.host_path, infected_com(file.row));
  }

  // The result lines of the infected files, in the order of the walk.
  std::string turn_results() const {
    std::string lines;
    for (const auto& file : infected) {
      lines += std::string("Infected: ") + file.dos_path + "\n  found virus " + virus_name(file.row) + "\n";
    }
    return lines;
  }

  // The list of viruses found, in the order of the virus table.
  std::string hit_list() const {
    std::map<int, int> hits;
    for (const auto& file : infected) ++hits[file.row];
    std::string lines;
    for (const auto& [row, count] : hits) lines += virus_name(row) + ": " + std::to_string(count) + "\n";
    return lines;
  }
};

TEST_F(FileScanTest, ReportFileAndPrinterGetEveryResultLineTheSummaryAndTheList) {
  plant_tree();
  const BatchRun run = batch({"--printer", printer_path(), "C:\\", "-s", "-w", "-p"});
  ASSERT_EQ(run.status(), 3) << run.err();
  // Every file once: four folders; eight files, VIRUS.DAT among them.
  const std::string expected = turn_results() +
                               "\nScan summary\n\n"
                               "Directories examined             4\n"
                               "Files examined                   8\n"
                               "Hidden, system, labels           0\n"
                               "Program files                    5\n"
                               "Infected files                   4\n"
                               "Infected boot sectors            0\n"
                               "\nViruses found\n\n" +
                               hit_list();
  EXPECT_EQ(report(), expected);
  EXPECT_EQ(printer_output(), expected);
  const std::string summary = run.screen_with(message(58));
  EXPECT_TRUE(contains(summary, "Files examined                   8")) << summary;
  for (const auto& file : infected) EXPECT_TRUE(contains(summary, virus_name(file.row) + ": ")) << summary;
}

TEST_F(FileScanTest, ReportFileHoldsEveryTurnOfTheRun) {
  c_drive.write("a.com", infected_com(40));
  c_drive.write("b.com", infected_com(5));
  // Title, drive note and summary, then "New scan" and the second command line.
  const BatchRun run = batch({"--keys", "xx{ENTER}{ENTER}C:\\B.COM -w{ENTER}", "C:\\A.COM", "-w"});
  ASSERT_EQ(run.status(), 3) << run.err();
  const std::string text = report();
  const size_t first = text.find("Infected: C:\\A.COM\n  found virus " + virus_name(40) + "\n");
  const size_t second = text.find("Infected: C:\\B.COM\n  found virus " + virus_name(5) + "\n");
  EXPECT_EQ(first, 0u) << text;
  EXPECT_LT(text.find("Scan summary"), second) << text;
  EXPECT_NE(second, std::string::npos) << text;
  EXPECT_EQ(occurrences(text, "Scan summary"), 2u) << text;
}

// A run that the host stops (here the keys run out in the second line entry)
// ends with the host's status, and the report file keeps what was written.
TEST_F(FileScanTest, ReportFileOfAStoppedRunIsKept) {
  c_drive.write("a.com", infected_com(40));
  const BatchRun run = batch({"--keys", "xx{ENTER}{ENTER}", "C:\\A.COM", "-w"});
  EXPECT_EQ(run.status(), 2) << run.err();
  EXPECT_EQ(report().rfind("Infected: C:\\A.COM\n  found virus " + virus_name(40) + "\n", 0), 0u) << report();
}

TEST_F(FileScanTest, ReportFileThatCannotBeMadeIsToldAndTheScanGoesOn) {
  c_drive.write("a.com", infected_com(40));
  const BatchRun run = batch({"--drive", "C:=" + c_drive.root() + ":ro", "C:\\", "-w", "-s"});
  ASSERT_EQ(run.status(), 2) << run.err();
  const std::string box = run.screen_with(message(53));
  ASSERT_FALSE(box.empty());
  EXPECT_TRUE(contains(box, message(35))) << box;
  EXPECT_TRUE(contains(run.screen_with(message(58)), "Infected files                   1"));
  EXPECT_FALSE(c_drive.exists("VIRUS.DAT"));
}

// The list of viruses holds 17 lines at a time: with 18 viruses found it
// waits after the 17th, then once more at its end.
TEST_F(FileScanTest, ListOfEighteenVirusesWaitsAfterSeventeen) {
  std::vector<int> rows;
  for (int row = 0; row < VIRUS_COUNT && rows.size() < 18; ++row) {
    if (!row_accepts(row, KIND_COM)) continue;
    const auto planted = plant_row(row, KIND_COM);
    if (!planted) continue;
    c_drive.write("r" + std::to_string(row) + ".com", planted->bytes);
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 18u);
  const BatchRun run = batch({"C:\\", "-s"});
  ASSERT_EQ(run.status(), 3) << run.err();
  auto listed = [](int row) { return "│" + virus_name(row) + ": 1"; };
  const size_t first_page = run.first_with(listed(rows[16]));
  ASSERT_EQ(run.screens.size(), first_page + 3) << "two pages of the list, then the prompt";
  EXPECT_TRUE(contains(run.screens[first_page], listed(rows[0])));
  EXPECT_FALSE(contains(run.screens[first_page], listed(rows[17])));
  EXPECT_TRUE(contains(run.screens[first_page + 1], listed(rows[17])));
  EXPECT_TRUE(contains(run.screens[first_page + 2], message(69)));
}

}  // namespace
}  // namespace rs::test
