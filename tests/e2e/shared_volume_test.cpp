// One file system reached in more than one way in one run: the same image on
// two letters, through a link, in a folder the walk enters, or two partition
// entries over the same sectors. Every way shares one FAT, so repairs made
// through one of them never take the clusters another has just written;
// partitions that overlap are write-protected and told.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

const char* const REPAIRABLE[] = {"R55_row64", "R3_row2", "R21_row24"};

// Where each infected program lies in the file system: the first turn of a
// run (without -a) repairs only the COM program, the second the others.
const char* const PROGRAMS[] = {"SUB/A.BIN", "B.COM", "SUB/C.BIN"};

class SharedVolumeTest : public EndToEndTest {
 protected:
  // The infected programs and a file of text that must keep its bytes.
  void plant(const ToolImage& volume) {
    run_tool("mmd " + volume.option() + " ::/SUB");
    for (size_t i = 0; i < std::size(PROGRAMS); ++i) {
      tool_put(work, volume, PROGRAMS[i], infect(repair_case(REPAIRABLE[i])).file);
    }
    tool_put(work, volume, "KEEP.TXT", std::vector<uint8_t>(3000, 'k'));
  }

  void expect_repaired_and_clean(const ToolImage& volume) {
    for (size_t i = 0; i < std::size(PROGRAMS); ++i) {
      EXPECT_EQ(tool_content(volume, PROGRAMS[i]), infect(repair_case(REPAIRABLE[i])).expected) << PROGRAMS[i];
    }
    EXPECT_EQ(tool_content(volume, "KEEP.TXT"), std::vector<uint8_t>(3000, 'k'));
    std::string report;
    EXPECT_TRUE(tool_check(work, volume, report)) << report;
  }

  // A run of two turns: the first (`word`, without -a) repairs B.COM, the
  // second, typed at the prompt, repairs the other two through `second`,
  // whose drive was mounted before the first turn wrote. `answers` are the
  // keys for the prompts of the first turn.
  BatchRun repair_twice(const std::vector<std::string>& drives, const std::string& word, const std::string& second,
                        const std::string& answers = "") {
    std::filesystem::remove(printer_path());
    std::vector<std::string> arguments = {"--printer", printer_path(), "--keys",
                                          "xx" + answers + "{ENTER}{ENTER}" + second + " -a -r -p{ENTER}"};
    arguments.insert(arguments.end(), drives.begin(), drives.end());
    arguments.insert(arguments.end(), {"--", word, "-e", "-r", "-p"});
    return batch(arguments);
  }

  // The read_only field of each image drive of the start record.
  std::map<std::string, bool> read_only_drives(const std::string& records) const {
    std::ifstream lines(records);
    std::string first;
    std::getline(lines, first);
    const auto start = nlohmann::json::parse(first);
    std::map<std::string, bool> drives;
    for (const auto& drive : start["drives"]) {
      if (drive.contains("image")) drives[drive["letter"].get<std::string>()] = drive["read_only"].get<bool>();
    }
    return drives;
  }
};

// The same floppy image twice: by its name on two letters, through a link
// to it, and as a file of a folder the walk enters.
TEST_F(SharedVolumeTest, OneImageReachedTwiceIsRepairedThroughOneFat) {
  enum class Way { two_letters, link, folder };
  for (const Way way : {Way::two_letters, Way::link, Way::folder}) {
    SCOPED_TRACE(static_cast<int>(way));
    const TempDir disks;
    const ToolImage floppy = make_fat_image(disks, "disk.img", 1440);
    plant(floppy);
    std::vector<std::string> drives = {"--drive", "A:=" + floppy.path};
    std::string word = "B:\\";
    if (way == Way::two_letters) {
      drives.insert(drives.end(), {"--drive", "B:=" + floppy.path});
    } else if (way == Way::link) {
      std::filesystem::create_symlink(floppy.path, disks.file("link.img"));
      drives.insert(drives.end(), {"--drive", "B:=" + disks.file("link.img")});
    } else {
      drives = {"--drive", "A:=" + c_drive.path("disk.img")};
      std::filesystem::copy_file(floppy.path, c_drive.path("disk.img"));
      word = "C:\\";
    }
    const BatchRun run = repair_twice(drives, word, "A:\\");
    ASSERT_EQ(run.status(), 3) << run.err();
    EXPECT_EQ(occurrences(printer_output(), "  repaired, infections removed: 1\n"), 3u) << printer_output();
    expect_repaired_and_clean(way == Way::folder ? ToolImage{c_drive.path("disk.img")} : floppy);
    std::filesystem::remove(c_drive.path("disk.img"));
  }
}

// One image on a write-protected letter and on a writable one: the first
// refuses the repair (Esc at its prompt gives up), the second writes. A
// floppy whole, and a hard disk's partition (its letter and the same
// partition named with @1).
TEST_F(SharedVolumeTest, AWriteProtectedLetterOfASharedImageStaysWriteProtected) {
  struct Case {
    const char* name;
    char first;
    char second;
  };
  for (const Case& c : {Case{"floppy", 'A', 'B'}, Case{"partition", 'C', 'D'}}) {
    SCOPED_TRACE(c.name);
    const TempDir disks;
    const ToolImage image = c.first == 'A' ? make_fat_image(disks, "disk.img", 1440)
                                           : make_hard_disk_image(disks, "hd.img", 16);
    plant(image);
    const std::string records = work.file("records.json");
    const std::string first(1, c.first);
    const std::string second(1, c.second);
    const std::string partition = c.first == 'A' ? "" : "@1";
    const BatchRun run = repair_twice({"--json", records, "--drive", first + ":=" + image.path + ":ro", "--drive",
                                       second + ":=" + image.path + partition},
                                      first + ":\\", second + ":\\", "{ESC}");
    ASSERT_EQ(run.status(), 3) << run.err();
    const std::string printed = printer_output();
    EXPECT_TRUE(contains(printed, "Infected: " + first + ":\\B.COM\n  found virus " +
                                      virus_name(repair_case(REPAIRABLE[1]).row) + "\n  repaired copy could not be written\n"))
        << printed;
    EXPECT_EQ(occurrences(printed, "  repaired, infections removed: 1\n"), 3u) << printed;
    expect_repaired_and_clean(image);
    const std::map<std::string, bool> expected = {{first, true}, {second, false}};
    EXPECT_EQ(read_only_drives(records), expected);
  }
}

// Two entries of the partition table over the same sectors are one file
// system on two letters.
TEST_F(SharedVolumeTest, TwoPartitionEntriesOverTheSameSectorsShareOneFat) {
  const ToolImage disk = make_hard_disk_image(work, "hd.img", 16);
  std::vector<uint8_t> entry(16);
  const auto sector = read_file(disk.path);
  std::copy_n(sector.begin() + 0x1BE, 16, entry.begin());
  entry[0] = 0x00;
  write_bytes_at(disk.path, 0x1CE, entry);
  plant(disk);
  const BatchRun run = repair_twice({"--drive", "C:=" + disk.path}, "D:\\", "C:\\");
  ASSERT_EQ(run.status(), 3) << run.err();
  EXPECT_EQ(occurrences(printer_output(), "  repaired, infections removed: 1\n"), 3u) << printer_output();
  expect_repaired_and_clean(disk);
}

// Partitions whose entries overlap could each write where the other keeps
// its files: both are write-protected, a line says so, and the start record
// marks both drives read-only.
TEST_F(SharedVolumeTest, OverlappingPartitionsAreWriteProtectedAndTold) {
  PartitionedImage image =
      make_partitioned_image(work, "hd.img", 40, {"start=2048, size=32768, type=6", "start=34816, size=32768, type=6"});
  // The first entry runs on over the second partition.
  write_bytes_at(image.path, 0x1BE + 12, {0x00, 0x00, 0x01, 0x00});
  const auto infected = infect(repair_case("R55_row64")).file;
  tool_put(work, image.volume(1), "A.COM", infected);
  tool_put(work, image.volume(2), "B.COM", infected);
  const auto before = read_file(image.path);
  const std::string records = work.file("records.json");
  const BatchRun run = batch({"--printer", printer_path(), "--json", records, "--drive", "C:=" + image.path, "C:\\",
                              "D:\\", "-a", "-r", "-p"});
  ASSERT_EQ(run.status(), 3) << run.err();
  EXPECT_TRUE(contains(run.err(), "D: " + image.path + ": partition 2 overlaps another file system of the image; "
                                                       "both are write-protected\n"))
      << run.err();
  EXPECT_EQ(occurrences(printer_output(), "  repaired copy could not be written\n"), 2u) << printer_output();
  EXPECT_EQ(read_file(image.path), before);
  const std::map<std::string, bool> expected = {{"C", true}, {"D", true}};
  EXPECT_EQ(read_only_drives(records), expected);
}

}  // namespace
}  // namespace rs::test
