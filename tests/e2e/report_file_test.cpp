// Where the report file goes: a host file in the folder the program was
// started in (or the one --report names), never into a drive's image or a
// write-protected folder; emptied at the run's first opening unless
// --report-append asks to add to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

class ReportFileTest : public EndToEndTest {
 protected:
  // The report file of a run, started in `folder`.
  ProcessResult run_in(const std::string& folder, const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {retroscan_binary(), "--batch"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_process(command, {folder, {}});
  }
};

TEST_F(ReportFileTest, AnImageScannedWithWIsNotChangedAndTheReportIsInTheStartingFolder) {
  const ToolImage hard_disk = make_hard_disk_image(work, "hd.img", 16);
  tool_put(work, hard_disk, "GAME.COM", infected_com(24));
  const std::vector<uint8_t> before = read_file(hard_disk.path);
  const BatchRun run = batch({"--drive", "C:=" + hard_disk.path, "C:\\", "-w"});
  ASSERT_EQ(run.status(), 0) << run.err();
  EXPECT_EQ(read_file(hard_disk.path), before) << "not one byte of the image changed";
  for (const auto& entry : tool_listing(hard_disk, "/")) EXPECT_NE(entry.name, "VIRUS.DAT");
  EXPECT_TRUE(contains(report(), "Infected: C:\\GAME.COM\n  found virus " + virus_name(24) + "\n")) << report();
}

// Repairs inside an image change it by the repairs alone; the image stays a
// sound FAT file system.
TEST_F(ReportFileTest, RepairsInAnImageWithWChangeOnlyTheRepairedFile) {
  const ToolImage hard_disk = make_hard_disk_image(work, "hd.img", 16);
  const Infection infection = infect(repair_case("R55_row64"));
  tool_put(work, hard_disk, "GAME.COM", infection.file);
  tool_put(work, hard_disk, "NOTES.TXT", {'h', 'i'});
  const BatchRun run = batch({"--drive", "C:=" + hard_disk.path, "C:\\", "-w", "-r"});
  ASSERT_EQ(run.status(), 0) << run.err();
  EXPECT_EQ(tool_content(hard_disk, "GAME.COM"), infection.expected);
  EXPECT_EQ(tool_content(hard_disk, "NOTES.TXT"), (std::vector<uint8_t>{'h', 'i'}));
  std::vector<std::string> names;
  for (const auto& entry : tool_listing(hard_disk, "/")) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"GAME.COM", "NOTES.TXT"}));
  std::string check;
  EXPECT_TRUE(tool_check(work, hard_disk, check)) << check;
  EXPECT_TRUE(contains(report(), "  repaired, infections removed: 1\n")) << report();
}

TEST_F(ReportFileTest, ReportOptionNamesAnotherHostFileAndAppendAddsToIt) {
  c_drive.write("a.com", infected_com(24));
  const std::string named = work.file("runs.txt");
  write_file(named, {'o', 'l', 'd', '\n'});
  ASSERT_EQ(batch({"--report", named, "C:\\", "-w"}).status(), 0);
  EXPECT_FALSE(c_drive.exists("VIRUS.DAT"));
  const std::string once = text_file(named);
  EXPECT_EQ(once.rfind("Infected: C:\\A.COM\r\n", 0), 0u) << "emptied at its first opening: " << once;

  ASSERT_EQ(batch({"--report", named, "--report-append", "C:\\", "-w"}).status(), 0);
  EXPECT_EQ(text_file(named), once + once);
}

// Runs side by side that add to one report keep every line of each other.
TEST_F(ReportFileTest, ParallelRunsAddingToOneReportKeepEveryFinding) {
  constexpr int RUNS = 6;
  c_drive.write("a.com", infected_com(24));
  c_drive.write("b.com", infected_com(40));
  const std::string shared = work.file("all.txt");
  std::vector<std::thread> runs;
  std::vector<int> statuses(RUNS, -1);
  for (int i = 0; i < RUNS; ++i) {
    runs.emplace_back([&, i] {
      statuses[static_cast<size_t>(i)] = run_in(c_drive.root(), {"--report", shared, "--report-append", "C:\\", "-w"}).status;
    });
  }
  for (auto& thread : runs) thread.join();
  for (const int status : statuses) EXPECT_EQ(status, 0);
  const std::string text = without_carriage_returns(text_file(shared));
  EXPECT_EQ(occurrences(text, "Infected: C:\\A.COM\n"), static_cast<size_t>(RUNS)) << text;
  EXPECT_EQ(occurrences(text, "Infected: C:\\B.COM\n"), static_cast<size_t>(RUNS)) << text;
  EXPECT_EQ(occurrences(text, "  found virus " + virus_name(40) + "\n"), static_cast<size_t>(RUNS)) << text;
}

// The folder the program starts in is also drive C:, mounted write-protected:
// no report file is made there, and the run says why on standard error.
TEST_F(ReportFileTest, AWriteProtectedDriveFolderGetsNoReportFile) {
  c_drive.write("a.com", infected_com(24));
  const BatchRun run = batch({"--drive", "C:=" + c_drive.root() + ":ro", "C:\\", "-w"});
  EXPECT_EQ(run.status(), 0) << run.err();
  EXPECT_FALSE(run.screen_with(message(53)).empty());
  EXPECT_FALSE(c_drive.exists("VIRUS.DAT"));
  EXPECT_EQ(run.err(), "retroscan: the report file " + std::filesystem::canonical(c_drive.root()).string() +
                           "/VIRUS.DAT was not made: its folder is a write-protected drive\n");
}

}  // namespace
}  // namespace rs::test
