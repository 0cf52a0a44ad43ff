// Archives, compressed files, CD images and disk images met in the walk:
// their content is walked as folders beneath them, through the real program
// over archives made by the real tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/container_samples.h"

namespace rs::test {
namespace {

class ContainerScanTest : public EndToEndTest {
 protected:
  // The printer's result lines of a scan of one DOS word with -a -p, the
  // summary left out.
  std::string printed_results(const std::string& word) {
    const std::string printed = printed_scan(word);
    return printed.substr(0, printed.find("\nScan summary"));
  }

  // The printer's lines of a scan of one DOS word with -a -p; finds keep the
  // status 0.
  std::string printed_scan(const std::string& word, const std::vector<std::string>& more = {}) {
    std::filesystem::remove(printer_path());
    std::vector<std::string> arguments = {"--no-found-status", "--printer", printer_path()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.insert(arguments.end(), {word, "-a", "-p"});
    const BatchRun run = batch(arguments);
    EXPECT_EQ(run.status(), 0) << word << ": " << run.err();
    return std::filesystem::exists(printer_path()) ? printer_output() : std::string();
  }

  static std::string with_prefix(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  }
};

// One table of containers made from the same tree of inert infected files:
// each gives the rows the loose tree gives, every file under its path inside
// the container.
TEST_F(ContainerScanTest, EveryFormatGivesTheRowsOfTheLooseFilesUnderItsOwnPath) {
  const SampleTree tree = plant_sample_tree(c_drive.path("tree"));
  const std::string loose = printed_results("C:\\TREE");
  ASSERT_EQ(loose, tree.result_lines("C:\\TREE\\"));
  for (const ContainerSample& sample : container_samples()) {
    SCOPED_TRACE(sample.name);
    sample.make(c_drive.path("tree"), c_drive.path(sample.host_name));
    const std::string word = "C:\\" + sample.dos_name;
    EXPECT_EQ(with_prefix(printed_results(word), word + "\\", "C:\\TREE\\"), loose);
    std::filesystem::remove(c_drive.path(sample.host_name));
  }
}

// A compressed install file holds the file under its restored name.
TEST_F(ContainerScanTest, CompressedInstallFileHoldsTheExpandedFileUnderItsRestoredName) {
  const TempDir staging;
  write_file(staging.file("setup.exe"), infected_exe());
  make_szdd(staging.file("setup.exe"), c_drive.path("SETUP.EX_"), 'E');
  write_file(staging.file("tetris.com"), infected_com(40));
  make_szdd(staging.file("tetris.com"), c_drive.path("TETRIS.CO_"), '\0');
  const std::string printed = printed_scan("C:\\");
  EXPECT_TRUE(contains(printed, "Infected: C:\\SETUP.EX_\\SETUP.EXE\n  found virus " + virus_name(infected_exe_row())))
      << printed;
  // Without the letter the header would keep, the "_" only goes.
  EXPECT_TRUE(contains(printed, "Infected: C:\\TETRIS.CO_\\TETRIS.CO\n  found virus " + virus_name(40))) << printed;
}

TEST_F(ContainerScanTest, WithoutContainersAnArchiveIsOnePlainFile) {
  const SampleTree tree = plant_sample_tree(c_drive.path("tree"));
  run_tool("cd " + shell_quoted(c_drive.path("tree")) + " && zip -q -r ../games.zip .");
  std::filesystem::remove_all(c_drive.path("tree"));
  std::filesystem::remove(printer_path());
  const BatchRun run = batch({"--no-containers", "--printer", printer_path(), "C:\\", "-a", "-p", "-s"});
  ASSERT_EQ(run.status(), 0) << run.err();
  const std::string printed = printer_output();
  EXPECT_FALSE(contains(printed, "Infected:")) << printed;
  EXPECT_TRUE(contains(printed, "Directories examined             1\n")) << printed;
  EXPECT_TRUE(contains(printed, "Files examined                   1\n")) << printed;
}

// A container counts as a file and, walked, as a directory; its entries are
// counted as files of a folder are.
TEST_F(ContainerScanTest, ContainerCountsAsAFileAndAsADirectory) {
  const SampleTree tree = plant_sample_tree(c_drive.path("tree"));
  run_tool("cd " + shell_quoted(c_drive.path("tree")) + " && zip -q -r ../games.zip .");
  std::filesystem::remove_all(c_drive.path("tree"));
  const BatchRun run = batch({"--printer", printer_path(), "C:\\", "-a", "-p", "-s"});
  ASSERT_EQ(run.status(), 3) << run.err();
  const std::string printed = printer_output();
  EXPECT_TRUE(contains(printed, "Directories examined             3\n")) << printed;
  EXPECT_TRUE(contains(printed, "Files examined                   " + std::to_string(1 + tree.files) + "\n"))
      << printed;
}

}  // namespace
}  // namespace rs::test
