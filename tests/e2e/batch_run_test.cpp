// Runs without a terminal: the screens of the screen log, and how a run ends
// when its keys are used up.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

using BatchRunTest = EndToEndTest;

TEST_F(BatchRunTest, ScreenLogHoldsEveryScreenTheProgramWaitedOn) {
  c_drive.write("a.com", infected_com(24));
  const BatchRun run = batch({"C:\\", "-s"});
  EXPECT_EQ(run.status(), 3) << run.err();
  EXPECT_EQ(run.err(), "");

  // Each screen is 25 rows of 80 cells, then its wait line, numbered from 1.
  std::istringstream log(text_file(work.file("screens.txt")));
  int waits = 0;
  int rows = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("--- wait ", 0) == 0) {
      EXPECT_EQ(line, "--- wait " + std::to_string(++waits));
      EXPECT_EQ(rows, 25) << line;
      rows = 0;
    } else {
      EXPECT_EQ(cells(line, 0, 80), line) << "80 cells: " << line;
      EXPECT_NE(cells(line, 0, 79), line) << "80 cells: " << line;
      ++rows;
    }
  }
  EXPECT_EQ(rows, 0) << "the log ends with a wait line";

  // The title, the drive note, the summary with the list of viruses, and the
  // continue/quit choice, which the first Esc after the script answers.
  ASSERT_EQ(run.screens.size(), 4u);
  EXPECT_TRUE(contains(run.screens[0], "╡ " + message(96) + " ╞"));
  EXPECT_TRUE(contains(run.screens[1], "Drive C: is next"));
  EXPECT_TRUE(contains(run.screens[2], "Infected files                   1"));
  EXPECT_TRUE(contains(run.screens[2], virus_name(24) + ": 1"));
  EXPECT_TRUE(contains(run.screens[3], message(69)));
}

TEST_F(BatchRunTest, KeysRunningOutEndTheRunOnlyWhileTheProgramKeepsAsking) {
  // Started without words, the line entry takes Esc after Esc as typed
  // characters and never ends: after three of them the run is stopped, with
  // one line that names the prompt.
  const BatchRun asking = batch({});
  EXPECT_EQ(asking.status(), 2);
  EXPECT_EQ(asking.err(),
            "retroscan: the key script ran out, and Esc cannot answer the prompt for drives, paths and switches: "
            "the run ends after 3 Esc keys\n");
  ASSERT_EQ(asking.screens.size(), 6u) << "the title, the dialog, three Esc keys in the line entry and one wait more";
  EXPECT_TRUE(contains(asking.screens.back(), message(50)));

  // The same keys after the script answer every question of a run with words.
  const BatchRun answered = batch({"--keys", "{ENTER}", "C:\\"});
  EXPECT_EQ(answered.status(), 0) << answered.err();
  EXPECT_EQ(answered.err(), "");
}

// A repair on a write-protected drive asks what to do for every file, and
// Esc answers each prompt: more such files than the limit of Esc keys for
// one prompt are all scanned, since the walk goes on between them.
TEST_F(BatchRunTest, EscKeysThatAnswerOnePromptEachAreNotCountedTogether) {
  constexpr int FILES = 1010;
  const auto infected = infect(repair_case("R55_row64")).file;
  for (int i = 0; i < FILES; ++i) c_drive.write("f" + std::to_string(i) + ".com", infected);
  const ProcessResult run = retroscan({"--batch", "--printer", printer_path(), "--drive",
                                       "C:=" + c_drive.root() + ":ro", "C:\\", "-r", "-p"});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(occurrences(printer_output(), "Infected: "), static_cast<size_t>(FILES));
  EXPECT_EQ(occurrences(printer_output(), "  repaired copy could not be written\n"), static_cast<size_t>(FILES));
  EXPECT_EQ(c_drive.read("f0.com"), infected);
}

// Every reason a batch run stops is one line on standard error.
TEST_F(BatchRunTest, ADriveThatDoesNotExistEndsTheRunAtOnceNamingTheDrive) {
  const BatchRun run = batch({"X:"});
  EXPECT_EQ(run.status(), 2);
  EXPECT_EQ(run.err(),
            "retroscan: " + message(61) + "\n"
            "retroscan: the key script ran out, and Esc cannot answer the prompt for drives, paths and switches "
            "(drive X: cannot be used): the run ends after 3 Esc keys\n");
  ASSERT_EQ(run.screens.size(), 6u) << "the title, the error window, three Esc keys in the line entry, one wait more";
  EXPECT_TRUE(contains(run.screens[1], message(61)));
}

TEST_F(BatchRunTest, ABinaryCopiedWithoutItsDataFolderNamesTheMissingFile) {
  const std::string folder = work.file("bin");
  std::filesystem::create_directories(folder);
  const std::string copy = folder + "/retroscan";
  std::filesystem::copy_file(retroscan_binary(), copy);
  const ProcessResult result = run_process({copy, "--batch", "C:\\"}, {c_drive.root(), {}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "retroscan: !! Can't find messages file (vmsgs.txt) !! Aborting... (Z:\\vmsgs.txt); there is no "
                        "data folder " + folder + "/data nor " + work.file("share/retroscan") + " (give one with --home)\n");
}

}  // namespace
}  // namespace rs::test
