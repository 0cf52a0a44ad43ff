#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/message_catalogue.h"
#include "common/options.h"
#include "host/folder/make_folder_drive.h"
#include "host/images/image_drive.h"
#include "report/tallies.h"
#include "support/disk_images.h"
#include "support/host_tree.h"
#include "support/recorded_findings.h"
#include "support/repair_cases.h"
#include "support/scan_fixture.h"
#include "ui/screen.h"

namespace rs::test {
namespace {

// The scan with the repair switch over files on drives.
class RepairScanTest : public ScanTurnTest {
 protected:
  static std::string name_for(const RepairCase& c) {
    const bool exe = c.host == HostShape::exe || c.host == HostShape::exe_with_relocations;
    return exe ? "HOST.EXE" : "HOST.COM";
  }

  // The result line the repair gave, read from the printer copy.
  std::string repair_line() const {
    const std::string& text = printer.text();
    const size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start + 1);
  }
};

TEST_F(RepairScanTest, EveryRoutineGivesBackTheCleanHostOnDisk) {
  for (const RepairCase& c : repair_cases()) {
    const Infection infection = infect(c);
    drive_c->add_file(name_for(c), infection.file);
    scan("-r -e -p");
    EXPECT_EQ(drive_c->content(name_for(c)), infection.expected) << c.name;
    EXPECT_EQ(repair_line(), "  repaired, infections removed: 1\n") << c.name;
    scan("-e");
    EXPECT_EQ(scan_tallies().infected, 0u) << c.name;
    drive_c->add_file(name_for(c), {});
  }
}

TEST_F(RepairScanTest, ReadOnlyFileIsRepairedAndReadOnlyAgain) {
  const Infection infection = infect(repair_case("R55_row64"));
  drive_c->add_file("HOST.COM", infection.file, ATTR_READ_ONLY | ATTR_ARCHIVE);
  scan("-r -e");
  EXPECT_EQ(drive_c->content("HOST.COM"), infection.expected);
  EXPECT_EQ(drive_c->attributes_of("HOST.COM"), ATTR_READ_ONLY | ATTR_ARCHIVE);
}

TEST_F(RepairScanTest, FindsWithoutRepairLeaveTheFileAsItWas) {
  const Infection infection = infect(repair_case("R55_row64"));
  struct Case {
    std::string_view switches;
    std::string_view line;
    bool write_limit;
  };
  const Case cases[] = {
      {"-e -p", "  found virus", false},                        // no R: found, not touched
      {"-r -e -p", "  repaired copy could not be written", true},  // the disk fills up
  };
  for (const auto& c : cases) {
    drive_c->add_file("HOST.COM", infection.file);
    drive_c->set_write_limit(c.write_limit ? std::optional<size_t>(100) : std::nullopt);
    scan(c.switches);
    EXPECT_EQ(drive_c->content("HOST.COM"), infection.file) << c.switches;
    EXPECT_EQ(repair_line().substr(0, c.line.size()), c.line) << c.switches;
  }
}

// Rows 14 and 50 are found and never repaired; a file whose saved-bytes
// pointer leads outside it cannot be rebuilt.
TEST_F(RepairScanTest, UnrepairableAndHostileFilesAreNeverWritten) {
  Infection hostile = infect(repair_case("R12_row13"));
  hostile.file[hostile.base + 2] = 0xFF;
  hostile.file[hostile.base + 3] = 0xFF;
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"ROW14.COM", infect(14, make_host(HostShape::com, 1200), [](Infector&) { return 0; }).file},
      {"ROW50.COM", infect(50, make_host(HostShape::com, 1200), [](Infector&) { return 0; }).file},
      {"HOSTILE.COM", hostile.file},
  };
  for (const auto& c : cases) {
    drive_c->add_file(c.name, c.file);
    scan(std::string("C:\\") + c.name + " -r -e -p");
    EXPECT_EQ(drive_c->content(c.name), c.file) << c.name;
    EXPECT_EQ(repair_line(), "  cannot be repaired\n") << c.name;
  }
}

// A virus that puts itself in front of its host, over a file that was
// nothing but a copy of it: every pass takes one copy away, and the last one
// would leave no byte. Such a file is left as it was.
TEST_F(RepairScanTest, AFileOfNothingButVirusCopiesIsLeftAsItWas) {
  const struct {
    const char* repair_case;
    int copies;
  } cases[] = {{"R3_row2", 2}, {"R3_row25", 3}, {"R39_row45", 2}, {"R51_row60", 2}, {"R54_small_host", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repair_case);
    Infection infection{{}, {}, 0};
    for (int i = 0; i < c.copies; ++i) infection = infect(repair_case(c.repair_case), infection.file);
    drive_c->add_file("HOST.COM", infection.file);
    RecordedFindings heard;
    scan("-r -e -p");
    EXPECT_EQ(drive_c->content("HOST.COM"), infection.file);
    EXPECT_EQ(repair_line(), "  not repaired: the file holds nothing but the virus\n");
    EXPECT_EQ(heard.lines.back(),
              "repair only_virus " + std::to_string(c.copies) + " the file holds nothing but the virus");
  }
}

TEST_F(RepairScanTest, HostFolderFileIsReplacedWholeAndKeepsItsMode) {
  HostTree tree;
  const Infection infection = infect(repair_case("R58_row68"));
  tree.write("prog.com", infection.file, 0444);
  std::string error;
  auto drive = make_host_folder_drive(tree.root(), false, error);
  ASSERT_TRUE(drive) << error;
  machine->dos.mount('D', std::move(drive));
  scan("D:\\ -r -e");
  EXPECT_EQ(tree.read("prog.com"), infection.expected);
  EXPECT_EQ(tree.mode("prog.com") & 0777, 0444u);
  EXPECT_EQ(tree.names(), std::vector<std::string>{"prog.com"});  // no temporary file left
}

TEST_F(RepairScanTest, RepairsInsideAFatImageLeaveItClean) {
  TempDir images;
  const ToolImage disk = make_fat_image(images, "floppy.img", 1440);
  const Infection com = infect(repair_case("R55_row64"));
  const Infection exe = infect(repair_case("R1_row0_exe"));
  run_tool("mmd " + disk.option() + " ::/SUB");
  tool_put(images, disk, "GAME.COM", com.file);
  tool_put(images, disk, "SUB/TOOL.EXE", exe.file);
  tool_put(images, disk, "NOTES.TXT", {'h', 'i'});
  std::string note;
  ASSERT_TRUE(mount_disk_image(*machine, 'A', disk.path, false, note)) << note;
  pc().dos.set_current_drive(0);
  scan("A:\\ -r -e -w");
  EXPECT_EQ(tool_content(disk, "GAME.COM"), com.expected);
  EXPECT_EQ(tool_content(disk, "SUB/TOOL.EXE"), exe.expected);
  EXPECT_EQ(tool_content(disk, "NOTES.TXT"), (std::vector<uint8_t>{'h', 'i'}));
  EXPECT_FALSE(report_file.text().empty());
  for (const auto& entry : tool_listing(disk, "/")) EXPECT_NE(entry.name, "VIRUS.DAT") << "the report is no file of the image";
  std::string report;
  EXPECT_TRUE(tool_check(images, disk, report)) << report;
}

}  // namespace
}  // namespace rs::test
