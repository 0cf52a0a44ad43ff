// The repair switch through the program: infected files on host folders and
// FAT images become their clean hosts again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

struct RepairedFile {
  const char* case_name;
  const char* host_path;  // on the folder, or in the image
  const char* dos_path;   // as the walk names it
};

// A COM and an EXE repair, one of them in a folder below the root.
const RepairedFile FILES[] = {
    {"R55_row64", "game.com", "\\GAME.COM"},
    {"R1_row0_exe", "sub/tool.exe", "\\SUB\\TOOL.EXE"},
};

class RepairTest : public EndToEndTest {
 protected:
  // The lines a repaired file gets on the printer, after "Infected: " and
  // its drive.
  static std::string repaired_lines(const RepairedFile& file) {
    return std::string(file.dos_path) + "\n  found virus " + virus_name(repair_case(file.case_name).row) +
           "\n  repaired, infections removed: 1\n";
  }
};

TEST_F(RepairTest, FilesInAHostFolderAreRepairedAndKeepTheirMode) {
  c_drive.folder("sub");
  for (const auto& file : FILES) c_drive.write(file.host_path, infect(repair_case(file.case_name)).file);
  chmod(c_drive.path(FILES[0].host_path).c_str(), 0444);
  const BatchRun run = batch({"--printer", printer_path(), "C:\\", "-r", "-p", "-e"});
  ASSERT_EQ(run.status(), 3) << run.err();
  const std::string printed = printer_output();
  for (const auto& file : FILES) {
    EXPECT_EQ(c_drive.read(file.host_path), infect(repair_case(file.case_name)).expected) << file.case_name;
    EXPECT_TRUE(contains(printed, "Infected: C:" + repaired_lines(file))) << printed;
  }
  EXPECT_EQ(c_drive.mode(FILES[0].host_path) & 0777, 0444u) << "read-only again";
  EXPECT_EQ(c_drive.names(), (std::vector<std::string>{"game.com", "sub"})) << "no file left behind";
  EXPECT_EQ(c_drive.names("sub"), std::vector<std::string>{"tool.exe"});
}

TEST_F(RepairTest, FilesInAFatFloppyImageAreRepairedAndTheImageStaysClean) {
  const ToolImage floppy = make_fat_image(work, "floppy.img", 1440);
  run_tool("mmd " + floppy.option() + " ::/SUB");
  for (const auto& file : FILES)
    tool_put(work, floppy, file.host_path, infect(repair_case(file.case_name)).file);
  tool_put(work, floppy, "NOTES.TXT", {'h', 'i'});
  const BatchRun run =
      batch({"--printer", printer_path(), "--drive", "A:=" + floppy.path, "A:", "-r", "-p", "-e"});
  ASSERT_EQ(run.status(), 3) << run.err();
  const std::string printed = printer_output();
  for (const auto& file : FILES) {
    EXPECT_EQ(tool_content(floppy, file.host_path), infect(repair_case(file.case_name)).expected)
        << file.case_name;
    EXPECT_TRUE(contains(printed, "Infected: A:" + repaired_lines(file))) << printed;
  }
  EXPECT_EQ(tool_content(floppy, "NOTES.TXT"), (std::vector<uint8_t>{'h', 'i'}));
  std::string check;
  EXPECT_TRUE(tool_check(work, floppy, check)) << check;
}

// On a write-protected drive every write-back meets the file-write error
// prompt (Esc there gives up): the files stay as they were, and say so.
TEST_F(RepairTest, FilesOnAWriteProtectedDriveAreLeftAsTheyWere) {
  c_drive.folder("sub");
  for (const auto& file : FILES) c_drive.write(file.host_path, infect(repair_case(file.case_name)).file);
  const BatchRun run =
      batch({"--printer", printer_path(), "--drive", "C:=" + c_drive.root() + ":ro", "C:\\", "-r", "-p", "-e"});
  ASSERT_EQ(run.status(), 3) << run.err();
  const std::string printed = printer_output();
  EXPECT_EQ(occurrences(printed, "  repaired copy could not be written\n"), 2u) << printed;
  for (const auto& file : FILES) {
    EXPECT_EQ(c_drive.read(file.host_path), infect(repair_case(file.case_name)).file) << file.case_name;
  }
  const auto prompts = std::ranges::count_if(run.screens, [](const std::string& screen) {
    return contains(screen, message(38)) && contains(screen, message(73));
  });
  EXPECT_EQ(prompts, 2) << "one prompt for each file";
}

}  // namespace
}  // namespace rs::test
