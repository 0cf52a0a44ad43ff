// Where the report file goes: a host file in the folder the program was
// started in (or the one --report names), never into a drive's image or a
// write-protected folder; emptied at the run's first opening unless
// --report-append asks to add to it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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
  ASSERT_EQ(run.status(), 3) << run.err();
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
  ASSERT_EQ(run.status(), 3) << run.err();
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
  ASSERT_EQ(batch({"--report", named, "C:\\", "-w"}).status(), 3);
  EXPECT_FALSE(c_drive.exists("VIRUS.DAT"));
  const std::string once = text_file(named);
  EXPECT_EQ(once.rfind("Infected: C:\\A.COM\r\n", 0), 0u) << "emptied at its first opening: " << once;

  ASSERT_EQ(batch({"--report", named, "--report-append", "C:\\", "-w"}).status(), 3);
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
  for (const int status : statuses) EXPECT_EQ(status, 3);
  const std::string text = without_carriage_returns(text_file(shared));
  EXPECT_EQ(occurrences(text, "Infected: C:\\A.COM\n"), static_cast<size_t>(RUNS)) << text;
  EXPECT_EQ(occurrences(text, "Infected: C:\\B.COM\n"), static_cast<size_t>(RUNS)) << text;
  EXPECT_EQ(occurrences(text, "  found virus " + virus_name(40) + "\n"), static_cast<size_t>(RUNS)) << text;
}

// The folder the program starts in is also drive C:, mounted write-protected:
// no report file is made there, and the run says why on standard error and
// ends with 2, as when any other output cannot be written.
TEST_F(ReportFileTest, AWriteProtectedDriveFolderGetsNoReportFile) {
  c_drive.write("a.com", infected_com(24));
  const BatchRun run = batch({"--drive", "C:=" + c_drive.root() + ":ro", "C:\\", "-w"});
  EXPECT_EQ(run.status(), 2) << run.err();
  EXPECT_FALSE(run.screen_with(message(53)).empty());
  EXPECT_FALSE(c_drive.exists("VIRUS.DAT"));
  EXPECT_EQ(run.err(), "retroscan: " + message(53) + "\nretroscan: the report file " +
                           std::filesystem::canonical(c_drive.root()).string() +
                           "/VIRUS.DAT was not made: its folder is a write-protected drive\n");
}

// A link named VIRUS.DAT or PRN.TXT in the folder the run starts in (an
// archive or CD image unpacked there can hold one) is not followed: the file
// it leads to, here one of a write-protected drive, keeps every byte.
TEST_F(ReportFileTest, LinksNamedLikeTheOutputFilesAreNotFollowed) {
  c_drive.write("a.com", infected_com(24));
  TempDir protected_folder;
  const std::string kept = protected_folder.file("kept.txt");
  write_file(kept, {'k', 'e', 'p', 't'});
  c_drive.link("VIRUS.DAT", kept);
  c_drive.link("PRN.TXT", kept);
  const BatchRun run = batch({"--drive", "D:=" + protected_folder.path() + ":ro", "C:\\", "-w", "-p"});
  EXPECT_EQ(read_file(kept), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
  EXPECT_EQ(run.status(), 2) << "the printer output could not be written";
  EXPECT_TRUE(contains(run.err(), "VIRUS.DAT could not be opened: it is a symbolic link\n")) << run.err();
  EXPECT_TRUE(contains(run.err(), "PRN.TXT: it is a symbolic link\n")) << run.err();
}

// A pipe named VIRUS.DAT or PRN.TXT does not hold the run until some program
// reads it, and is not written into when one does.
TEST_F(ReportFileTest, PipesNamedLikeTheOutputFilesAreNotWritten) {
  c_drive.write("a.com", infected_com(24));
  for (const bool reader : {true, false}) {
    SCOPED_TRACE(reader ? "with a reader" : "without a reader");
    for (const char* name : {"VIRUS.DAT", "PRN.TXT"}) {
      std::remove(c_drive.path(name).c_str());
      ASSERT_EQ(mkfifo(c_drive.path(name).c_str(), 0644), 0);
    }
    const int report_reader = reader ? open(c_drive.path("VIRUS.DAT").c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const int printer_reader = reader ? open(c_drive.path("PRN.TXT").c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const BatchRun run = batch({"C:\\", "-w", "-p"});
    EXPECT_EQ(run.status(), 2) << run.err();
    EXPECT_TRUE(contains(run.err(), "VIRUS.DAT could not be opened: ")) << run.err();
    if (reader) {
      char byte = 0;
      EXPECT_LE(read(report_reader, &byte, 1), 0) << "nothing went into the report pipe";
      EXPECT_LE(read(printer_reader, &byte, 1), 0) << "nothing went into the printer pipe";
      close(report_reader);
      close(printer_reader);
    }
  }
}

// Files the user names may be devices, pipes, or links to them, as /dev/null
// and /dev/stdout are; a link the user names to a plain file is refused, and
// that file keeps its bytes.
TEST_F(ReportFileTest, ANamedReportMayBeADeviceButNotALinkToAFile) {
  c_drive.write("a.com", infected_com(24));
  const std::string to_null = work.file("to-null");
  std::filesystem::create_symlink("/dev/null", to_null);
  for (const std::string& named : {std::string("/dev/null"), to_null}) {
    const BatchRun run = batch({"--report", named, "--printer", named, "C:\\", "-w", "-p"});
    EXPECT_EQ(run.status(), 3) << named << ": " << run.err();
    EXPECT_EQ(run.err(), "") << named;
  }
  const ProcessResult to_standard_output =
      retroscan({"--batch", "--report", "/dev/stdout", "C:\\", "-w"});
  EXPECT_EQ(to_standard_output.status, 3) << to_standard_output.err;
  EXPECT_TRUE(contains(to_standard_output.out, "Infected: C:\\A.COM\r\n")) << to_standard_output.out;

  const std::string file = work.file("file.txt");
  write_file(file, {'k'});
  const std::string to_file = work.file("to-file");
  std::filesystem::create_symlink(file, to_file);
  const BatchRun run = batch({"--report", to_file, "C:\\", "-w"});
  EXPECT_EQ(run.status(), 2) << run.err();
  EXPECT_EQ(run.err(), "retroscan: " + message(53) + "\nretroscan: the report file " + to_file +
                           " could not be opened: it is a symbolic link to a file; name the file itself\n");
  EXPECT_EQ(read_file(file), (std::vector<uint8_t>{'k'}));
}

// Runs side by side that add to one report keep each infected file's line
// beside the line that names its virus.
TEST_F(ReportFileTest, ParallelRunsKeepEachResultsLinesTogether) {
  constexpr int RUNS = 8;
  constexpr int FILES = 60;
  for (int i = 0; i < FILES; ++i) c_drive.write("f" + std::to_string(i) + ".com", infected_com(24));
  const std::string shared = work.file("all.txt");
  std::vector<std::thread> runs;
  std::vector<ProcessResult> results(RUNS);
  for (int i = 0; i < RUNS; ++i) {
    runs.emplace_back([&, i] {
      results[static_cast<size_t>(i)] = run_in(c_drive.root(), {"--report", shared, "--report-append", "C:\\", "-w"});
    });
  }
  for (auto& thread : runs) thread.join();
  for (const auto& result : results) EXPECT_EQ(result.status, 3) << result.err;
  const std::string text = without_carriage_returns(text_file(shared));
  EXPECT_EQ(occurrences(text, "Infected: "), static_cast<size_t>(RUNS * FILES));
  EXPECT_EQ(occurrences(text, "\n  found virus " + virus_name(24) + "\n"), static_cast<size_t>(RUNS * FILES));
  size_t apart = 0;
  for (size_t at = text.find("Infected: "); at != std::string::npos; at = text.find("Infected: ", at + 1)) {
    const size_t next = text.find('\n', at) + 1;
    if (text.compare(next, 14, "  found virus ") != 0) ++apart;
  }
  EXPECT_EQ(apart, 0u);
  const std::string hit_line = virus_name(24) + ": " + std::to_string(FILES) + "\n";
  const size_t first = text.find("\nScan summary\n");
  ASSERT_NE(first, std::string::npos) << text;
  const std::string summary = text.substr(first, text.find(hit_line, first) + hit_line.size() - first);
  EXPECT_EQ(occurrences(text, summary), static_cast<size_t>(RUNS)) << "each run's summary whole: " << summary;
}

}  // namespace
}  // namespace rs::test
