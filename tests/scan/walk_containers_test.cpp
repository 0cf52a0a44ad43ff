// The walk over containers on an in-memory drive, through the host's reader:
// what the scan window shows and counts, and the order of the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/containers/host_container_reader.h"
#include "platform/pc.h"
#include "report/tallies.h"
#include "support/container_samples.h"
#include "support/scan_fixture.h"
#include "support/virus_fixture.h"
#include "ui/screen.h"

namespace rs::test {
namespace {

class WalkContainersTest : public ScanTurnTest {
 protected:
  void SetUp() override {
    ScanTurnTest::SetUp();
    machine->host.set_container_reader(make_container_reader([] { return FatStamp{}; }));
  }

  static std::vector<uint8_t> infected(int row) { return infected_com(row); }
};

// A container is checked as a file, then walked after the folder's files
// with the subfolders, in the order listed; inside it, its files come before
// its folders, and names that are not 8.3 get aliases.
TEST_F(WalkContainersTest, ContainerIsWalkedAsAFolderAfterTheFilesOfItsFolder) {
  drive_c->add_file("GAMES.ZIP", stored_zip({{"sub/Long Name.txt", {'x'}},
                                             {"INSTALL.EXE", {'M', 'Z'}},
                                             {"readme", {'y'}}}));
  drive_c->add_directory("DOS");
  drive_c->add_file("DOS\\FORMAT.COM", {0xC3});
  drive_c->add_file("Z.COM", {0xC3});
  scan("C:\\ -d -f");
  EXPECT_EQ(window_lines(), (std::vector<std::string>{
                                "Directory C:\\",
                                "Checking C:\\GAMES.ZIP",
                                "Checking C:\\Z.COM",
                                "Directory C:\\GAMES.ZIP\\",
                                "Checking C:\\GAMES.ZIP\\INSTALL.EXE",
                                "Checking C:\\GAMES.ZIP\\README",
                                "Directory C:\\GAMES.ZIP\\SUB\\",
                                "Checking C:\\GAMES.ZIP\\SUB\\LONGNA~1.TXT",
                                "Directory C:\\DOS\\",
                                "Checking C:\\DOS\\FORMAT.COM",
                            }));
  EXPECT_EQ(scan_tallies().directories, 4u);
  EXPECT_EQ(scan_tallies().files, 6u);
  EXPECT_EQ(scan_tallies().programs, 3u);
}

// A ZIP made on DOS keeps its members' hidden, system and read-only bits:
// they count and show as a folder's entries do.
TEST_F(WalkContainersTest, HiddenAndSystemBitsOfAZipMadeOnDosCount) {
  drive_c->add_file("BOOT.ZIP", stored_zip({{"IO.SYS", {1}}, {"README", {2}}},
                                           {ATTR_HIDDEN | ATTR_SYSTEM | ATTR_READ_ONLY, 0}));
  scan("C:\\BOOT.ZIP -i");
  const auto lines = window_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Hidden: C:\\BOOT.ZIP\\IO.SYS"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Hidden: C:\\BOOT.ZIP\\README"), lines.end());
  EXPECT_EQ(scan_tallies().hidden, 1u);
}

// Nothing is left entered when the walk is over: the container's path is a
// file again, and its content is not reached.
TEST_F(WalkContainersTest, WalkLeavesEveryContainerItEntered) {
  drive_c->add_file("A.ZIP", stored_zip({{"B.ZIP", stored_zip({{"X.COM", infected(24)}})}}));
  scan("C:\\");
  EXPECT_EQ(scan_tallies().infected, 1u);
  EXPECT_TRUE(machine->host.entered_containers().empty());
  uint16_t attributes = 0;
  ASSERT_EQ(machine->dos.get_attributes("C:\\A.ZIP", attributes), DosError::none);
  EXPECT_FALSE(attributes & ATTR_DIRECTORY);
  EXPECT_NE(machine->dos.get_attributes("C:\\A.ZIP\\B.ZIP", attributes), DosError::none);
}

// A single file named on the command line is walked too when it holds a
// container.
TEST_F(WalkContainersTest, ContainerNamedAsAPathWordIsWalked) {
  drive_c->add_file("GAMES.ZIP", stored_zip({{"X.COM", infected(24)}}));
  scan("C:\\GAMES.ZIP -d -f");
  const auto lines = window_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Checking C:\\GAMES.ZIP");
  EXPECT_EQ(lines[1], "Directory C:\\GAMES.ZIP\\");
  EXPECT_EQ(lines[2], "Checking C:\\GAMES.ZIP\\X.COM");
  EXPECT_EQ(scan_tallies().infected, 1u);
  EXPECT_EQ(scan_tallies().directories, 1u);
}

}  // namespace
}  // namespace rs::test
