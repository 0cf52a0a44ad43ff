#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <string>
#include <vector>
#include "common/message_catalogue.h"
#include "common/options.h"
#include "host/folder/dos_attrib.h"
#include "host/folder/make_folder_drive.h"
#include "report/tallies.h"
#include "scan/file_image.h"
#include "scan/walk.h"
#include "shell/switches.h"
#include "support/host_tree.h"
#include "support/read_log_drive.h"
#include "support/scan_fixture.h"
#include "support/virus_fixture.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace rs::test {
namespace {

class WalkTest : public ScanTurnTest {
 protected:
  static std::vector<uint8_t> infected(int row = 24) { return infected_com(row); }

  static const ScanTallies& tallies() { return scan_tallies(); }
};

TEST_F(WalkTest, FilesOfAFolderComeBeforeItsSubfolders) {
  drive_c->add_directory("DOS");
  drive_c->add_file("IO.SYS", {}, ATTR_HIDDEN | ATTR_SYSTEM);
  drive_c->add_file("COMMAND.COM", {0xC3});
  drive_c->add_directory("GAMES");
  drive_c->add_file("AUTOEXEC.BAT", {});
  drive_c->add_file("DOS\\FORMAT.COM", {0xC3});
  drive_c->add_file("DOS\\README", {});
  drive_c->add_file("GAMES\\X.EXE", {'M', 'Z'});
  scan("C:\\ -d -f -i");
  EXPECT_EQ(window_lines(), (std::vector<std::string>{
                                "Directory C:\\",
                                "Hidden: C:\\IO.SYS",
                                "Checking C:\\IO.SYS",
                                "Checking C:\\COMMAND.COM",
                                "Checking C:\\AUTOEXEC.BAT",
                                "Directory C:\\DOS\\",
                                "Checking C:\\DOS\\FORMAT.COM",
                                "Checking C:\\DOS\\README",
                                "Directory C:\\GAMES\\",
                                "Checking C:\\GAMES\\X.EXE",
                            }));
  EXPECT_EQ(tallies().directories, 3u);
  EXPECT_EQ(tallies().files, 6u);
  EXPECT_EQ(tallies().hidden, 1u);
  EXPECT_EQ(tallies().programs, 3u);
}

TEST_F(WalkTest, ProgramFilesAreMatchedAndOthersOnlyWithAllFiles) {
  drive_c->add_file("HIDDEN.COM", infected(), ATTR_HIDDEN);
  drive_c->add_file("README", infected());
  drive_c->add_file("READ.ME", infected());
  drive_c->add_label("WORK");
  scan("-e");
  EXPECT_EQ(tallies().files, 4u);  // the label is handed to the check too
  EXPECT_EQ(tallies().hidden, 2u);
  EXPECT_EQ(tallies().programs, 1u);
  EXPECT_EQ(tallies().infected, 1u);
  EXPECT_EQ(window_lines()[1], "Infected: \\HIDDEN.COM");
  EXPECT_EQ(window_lines()[2], "  found virus " + std::string(msg(128)));

  scan("-a");
  EXPECT_EQ(tallies().programs, 1u);
  EXPECT_EQ(tallies().infected, 3u);
  EXPECT_EQ(scan_tallies().hits[24].count, 4);
}

TEST_F(WalkTest, WordsNameDrivesFoldersAndFiles) {
  machine->dos.mount('A', std::make_unique<MemoryDrive>(0xF0));
  drive_c->add_directory("DOS");
  drive_c->add_file("DOS\\EDIT.COM", infected());
  drive_c->add_file("DOS\\NOTES", infected());
  const struct {
    std::string_view line;
    std::vector<std::string> lines;
    uint32_t directories, files, infected;
  } cases[] = {
      {"C:\\DOS -e", {"Directory C:\\DOS\\"}, 1, 2, 1},
      {"C:\\DOS\\ -e", {"Directory C:\\DOS\\"}, 1, 2, 1},
      {"C:\\DOS -a", {"Directory C:\\DOS\\"}, 1, 2, 2},
      {"a: -e", {"Directory A:\\"}, 1, 0, 0},
      {"c:\\dos\\edit.com -e", {}, 0, 1, 1},
      {"C:\\DOS\\NOTES -e", {}, 0, 1, 0},
      {"C:\\DOS\\NOTES -a", {}, 0, 1, 1},
      {"\\ -e", {"Directory \\"}, 2, 2, 1},
  };
  for (const auto& c : cases) {
    window_open(WindowName::scan, msg(52));
    scan(c.line);
    EXPECT_EQ(tallies().directories, c.directories) << c.line;
    EXPECT_EQ(tallies().files, c.files) << c.line;
    EXPECT_EQ(tallies().infected, c.infected) << c.line;
    const auto lines = window_lines();
    if (!c.lines.empty()) {
      ASSERT_FALSE(lines.empty()) << c.line;
      EXPECT_EQ(lines[0], c.lines[0]) << c.line;
    }
    window_close();
  }
}

TEST_F(WalkTest, WildcardsAndMissingPathsAreRefused) {
  drive_c->add_file("A.COM", {});
  for (std::string_view word : {"C:\\*.COM", "C:\\A?.COM", "C:\\NONE.EXE", "Q:\\X"}) {
    screens.clear();
    type(" ");
    scan(word);
    ASSERT_EQ(screens.size(), 1u) << word;
    EXPECT_TRUE(shows(screens[0], "Path not found: " + std::string(word))) << word;
    EXPECT_EQ(tallies().files, 0u);
  }
}

// Words longer than a typed line holds come from the DOS command line.
TEST_F(WalkTest, OverlongWordIsRefusedNotOverflowed) {
  std::string folder = "C:";
  for (int level = 0; level < 10; ++level) {
    folder += "\\FOLDER" + std::to_string(10 + level);
    drive_c->add_directory(folder.substr(3));
  }
  folder += "\\LAST99";
  drive_c->add_directory(folder.substr(3));
  ASSERT_EQ(folder.size(), 99u);
  const struct {
    std::string word;
    const char* shown;
  } cases[] = {
      {"C:\\" + std::string(120, 'A'), "Path not found: C:\\AAAA"},
      {folder, "Path too long: C:\\FOLDER10"},
  };
  for (const auto& c : cases) {
    screens.clear();
    type(" ");
    command_words().slots[1] = c.word;
    command_words().word_count = 2;
    ASSERT_EQ(run_program([] { parse_switches(2, command_words()); }), 0);
    ASSERT_EQ(screens.size(), 1u) << c.word;
    EXPECT_TRUE(shows(screens[0], c.shown)) << c.word;
    EXPECT_EQ(tallies().directories, 0u) << c.word;
  }
}

TEST_F(WalkTest, DeepTreeStopsAtTheLengthLimit) {
  std::string path;
  for (int level = 0; level < 20; ++level) {
    path += (level ? "\\" : "") + std::string("LEVEL") + std::to_string(100 + level);
    drive_c->add_directory(path);
  }
  type(" ");
  scan("-d");
  // "\" and nine 9-character levels make 82 characters; the tenth level's 91
  // are over the limit, and it is still counted.
  EXPECT_EQ(tallies().directories, 11u);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(shows(screens[0], "Path too long:"));
}

// A line too long for the window's 89 characters is cut, and still ends the
// line, so the next one starts on a row of its own; the printer gets the
// whole line.
TEST_F(WalkTest, LongPathsAreCutOnScreenButKeepTheirLineEnd) {
  std::string folder;
  for (int level = 0; level < 8; ++level) {
    folder += "\\D000000" + std::to_string(level);
    drive_c->add_directory(folder.substr(1));
  }
  const std::string path = folder + "\\ABCDEFGH.COM";
  ASSERT_EQ(path.size(), 85u);
  drive_c->add_file(path.substr(1), infected());
  scan("-f -p");
  const std::string checking = ("Checking " + path).substr(0, 88);
  const std::string found = ("Infected: " + path).substr(0, 88);
  const auto lines = window_lines();
  ASSERT_GE(lines.size(), 5u);
  const std::vector<std::string> last(lines.end() - 5, lines.end());
  EXPECT_EQ(last, (std::vector<std::string>{checking.substr(0, 51), checking.substr(51), found.substr(0, 51),
                                            found.substr(51), "  found virus " + std::string(msg(128))}));
  EXPECT_TRUE(printer.text().starts_with("Infected: " + path + "\n  found virus ")) << printer.text();
}

TEST_F(WalkTest, ThreeHundredSubfoldersWaitAtMost) {
  for (int i = 0; i < 400; ++i) drive_c->add_directory("D" + std::to_string(1000 + i));
  scan_options().dialog_untouched = false;  // no directory lines to hide the last refusal
  scan("-e");
  EXPECT_EQ(tallies().directories, 301u);
  EXPECT_EQ(window_lines().back(), "Too many directories, left out: \\D1399");
}

TEST_F(WalkTest, LoadLimitsAndChangedFilesAreSkippedSilently) {
  auto big = infected();
  big.resize(655360);
  auto largest = infected();
  largest.resize(655359);
  drive_c->add_file("BIG.COM", big);
  drive_c->add_file("LARGEST.COM", largest);
  scan("-e");
  EXPECT_EQ(tallies().programs, 2u);
  EXPECT_EQ(tallies().infected, 1u);
  EXPECT_EQ(window_lines()[1], "Infected: \\LARGEST.COM");
}

// A drive that lists sizes one byte off, as when a file changes between the
// listing and its load.
class ShiftingDrive : public MemoryDrive {
 public:
  DosError list(const DosPath& directory, std::vector<DirEntry>& entries) override {
    const DosError result = MemoryDrive::list(directory, entries);
    for (auto& entry : entries) entry.size += 1;
    return result;
  }
};

TEST_F(WalkTest, FileThatChangedSizeIsNotMatched) {
  auto drive = std::make_unique<ShiftingDrive>();
  drive->add_file("X.COM", infected());
  machine->dos.mount('D', std::move(drive));
  scan("D:\\ -e");
  EXPECT_EQ(tallies().programs, 1u);
  EXPECT_EQ(tallies().infected, 0u);
}

TEST_F(WalkTest, AFileWhoseChunkCannotBeReadIsCountedWithoutAVerdict) {
  const auto planted = plant_row(24, KIND_COM, {.min_base = 20000});
  ASSERT_TRUE(planted);
  auto drive = std::make_unique<ReadLogDrive>();
  drive->add_file("X.COM", planted->bytes);
  drive->fail_from = IMAGE_CHUNK_SIZE;
  machine->dos.mount('D', std::move(drive));
  scan("D:\\ -e");
  EXPECT_EQ(tallies().programs, 1u);
  EXPECT_EQ(tallies().infected, 0u);
  for (const auto& hit : tallies().hits) EXPECT_EQ(hit.count, 0u);
}

TEST_F(WalkTest, ChunksTheMatchDoesNotTouchAreNotRead) {
  auto bytes = infected();
  ASSERT_LT(bytes.size(), 60000u);
  bytes.resize(200'000);
  for (const char* line : {"D:\\ -e", "D:\\ -e -r"}) {
    restart();
    auto drive = std::make_unique<ReadLogDrive>();
    drive->add_file("X.COM", bytes);
    drive->fail_from = 6 * IMAGE_CHUNK_SIZE;
    machine->dos.mount('D', std::move(drive));
    scan(line);
    EXPECT_EQ(tallies().programs, 1u) << line;
    // A repair needs the whole file: one that cannot all be read is left alone.
    EXPECT_EQ(tallies().infected, std::string_view(line).ends_with("-r") ? 0u : 1u) << line;
  }
}

TEST_F(WalkTest, AKeyPausesTheWalkUntilTheNextKey) {
  drive_c->add_file("A.COM", {});
  drive_c->add_file("B.COM", {});
  type("{PAUSE}x");
  scan("-e");
  EXPECT_EQ(screens.size(), 1u);  // the walk waited once, for the key after the pause
  EXPECT_TRUE(keys.exhausted());
  EXPECT_EQ(tallies().files, 2u);
}

// An extended key that resumes the walk is taken whole: its scan code is not
// left for the next read.
TEST_F(WalkTest, AnExtendedKeyResumesTheWalkWhole) {
  drive_c->add_file("A.COM", {});
  type("{PAUSE}{RIGHT}y");
  scan("-e");
  EXPECT_EQ(tallies().files, 1u);
  EXPECT_EQ(read_key(), 'y');
}

// "." and ".." of a hidden folder are no hidden entries of their own, on a
// host folder as on a DOS disk.
TEST_F(WalkTest, AHiddenHostFolderCountsOnce) {
  HostTree tree;
  tree.folder("hdir");
  tree.write("hdir/A.COM", {});
  tree.write("h.com", {});
  if (setxattr(tree.path("hdir").c_str(), DOS_ATTRIB_XATTR, "0x12", 5, 0) != 0 ||
      setxattr(tree.path("h.com").c_str(), DOS_ATTRIB_XATTR, "0x22", 5, 0) != 0) {
    GTEST_SKIP() << "the temporary folder takes no user extended attributes";
  }
  std::string error;
  auto drive = make_host_folder_drive(tree.root(), false, error);
  ASSERT_TRUE(drive) << error;
  machine->dos.mount('D', std::move(drive));
  scan("D:\\ -i -s");
  EXPECT_EQ(tallies().hidden, 2u);
  const auto lines = window_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Hidden: D:\\HDIR"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Hidden: D:\\H.COM"), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("Hidden: D:\\HDIR\\"); }),
            0);
}

TEST_F(WalkTest, LinkLoopsInAHostFolderEnd) {
  HostTree tree;
  tree.folder("sub");
  tree.write("sub/prog.com", infected());
  tree.link("sub/loop", "..");
  tree.link("sub/self", ".");
  tree.link("outside", "/etc");
  std::string error;
  auto drive = make_host_folder_drive(tree.root(), false, error);
  ASSERT_TRUE(drive) << error;
  machine->dos.mount('D', std::move(drive));
  scan("D:\\ -e");
  EXPECT_EQ(tallies().infected, 1u);
  EXPECT_LT(tallies().directories, 10u);
}

}  // namespace
}  // namespace rs::test
