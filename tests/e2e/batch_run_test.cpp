// Runs without a terminal: the screens of the screen log, and how a run ends
// when its keys are used up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

  // Each screen is 25 rows of 80 cells, then its wait line, numbered from 1,
  // or the line of a screen held without a wait.
  std::istringstream log(text_file(work.file("screens.txt")));
  int waits = 0;
  int rows = 0;
  std::vector<std::string> ends;
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("--- wait ", 0) == 0 || line == "--- held") {
      if (line != "--- held") {
        EXPECT_EQ(line, "--- wait " + std::to_string(++waits));
      }
      ends.push_back(line);
      EXPECT_EQ(rows, 25) << line;
      rows = 0;
    } else {
      EXPECT_EQ(cells(line, 0, 80), line) << "80 cells: " << line;
      EXPECT_NE(cells(line, 0, 79), line) << "80 cells: " << line;
      ++rows;
    }
  }
  EXPECT_EQ(rows, 0) << "the log ends with a wait line";

  // The title, the drive note, the scan window with its results as a
  // terminal holds it, the summary with the list of viruses, and the
  // continue/quit choice, which the first Esc after the script answers.
  EXPECT_EQ(ends, (std::vector<std::string>{"--- wait 1", "--- wait 2", "--- held", "--- wait 3", "--- wait 4"}));
  ASSERT_EQ(run.held.size(), 1u);
  EXPECT_TRUE(contains(run.held[0], "Infected: C:\\A.COM"));
  EXPECT_TRUE(contains(run.held[0], "  found virus " + virus_name(24)));
  EXPECT_TRUE(contains(run.held[0], "╣ " + message(97) + " ╠")) << "the walk's own caption: no key is waited for";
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

// A signal ends a batch run as a Ctrl-C does, where it next looks at the
// keyboard: its records still end with the end of the run, which gives the
// status a shell gives; then the program dies of the signal.
TEST_F(BatchRunTest, ASignalEndsTheRunThroughItsEndAndTheProgramDiesOfIt) {
  c_drive.write("a.com", infected_com(24));
  // Enough files that the walk is still under way when the signal comes,
  // however fast the machine.
  for (int i = 0; i < 4000; ++i) c_drive.write("f" + std::to_string(i) + ".com", std::vector<uint8_t>(16, 0x90));
  for (const int number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(number);
    const std::string records = work.file("records-" + std::to_string(number));
    ASSERT_EQ(mkfifo(records.c_str(), 0600), 0);
    const pid_t child = process_start({retroscan_binary(), "--batch", "--json", records, "C:\\"}, {c_drive.root(), {}});
    // Opened once the program has opened its end: it listens for the signal by then.
    std::ifstream reading(records);
    ASSERT_EQ(kill(child, number), 0);
    std::vector<std::string> lines;
    for (std::string line; std::getline(reading, line);) lines.push_back(line);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().rfind("{\"record\":\"start\"", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back().rfind("{\"record\":\"end\",\"status\":" + std::to_string(128 + number) + ",", 0), 0u)
        << lines.back();
  }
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
