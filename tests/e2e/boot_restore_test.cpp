// Boot sectors put back with switch R on real images made by mkfs.fat: the
// infected sector is an inert stand-in (the clean sector with a row's eight
// signature bytes and the place its virus notes), the clean sector lies where
// that virus keeps it, and the image's files are there to be read afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/boot_infection.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t PARTITION_START = 63;
constexpr int HARD_DISK_MEGABYTES = 32;

const char* const RESTORED = "  boot sector restored from the copy the virus kept\n";

Sector sector_at(const std::string& image, uint32_t lba) {
  const std::vector<uint8_t> bytes = read_file(image);
  Sector sector{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(lba) * SECTOR_BYTES, SECTOR_BYTES, sector.begin());
  return sector;
}

void put_sector(const std::string& image, uint32_t lba, const Sector& sector) {
  write_bytes_at(image, static_cast<uint64_t>(lba) * SECTOR_BYTES, {sector.begin(), sector.end()});
}

struct Disk {
  const char* name;
  int kilobytes;  // a floppy's size; 0 for the hard disk
  DiskGeometry geometry;
  std::string mkfs_options;
};

// On mkfs.fat's own layout row 3's floppy place is a sector of the root
// directory, which fsck then finds damaged before any restore: these two
// floppies reserve the sectors up to it, so that fsck judges the restore.
const Disk FLOPPY_360K{"360K", 360, {40, 2, 9}, ""};
const Disk FLOPPY_1440K{"1440K", 1440, {80, 2, 18}, ""};
const Disk FLOPPY_360K_RESERVED{"360K", 360, {40, 2, 9}, "-R 12"};
const Disk FLOPPY_1440K_RESERVED{"1440K", 1440, {80, 2, 18}, "-R 21"};
const Disk FLOPPY_2880K{"2880K", 2880, {80, 2, 36}, ""};
const Disk HARD_DISK{"HardDisk", 0, {HARD_DISK_MEGABYTES * 2048 / (16 * 63), 16, 63}, ""};

struct RestoreCase {
  int row;
  Disk disk;
  bool in_partition_sector = false;  // on the hard disk: the partition sector, else the active boot sector
};

std::string case_name(const ::testing::TestParamInfo<RestoreCase>& info) {
  return "Row" + std::to_string(info.param.row) + "On" + info.param.disk.name +
         (info.param.disk.mkfs_options.empty() ? "" : "Reserved") +
         (info.param.in_partition_sector ? "PartitionSector" : "");
}

class BootRestoreTest : public EndToEndTest {
 protected:
  // A FAT image with two files; the infected sector at the place a pass
  // reads, its clean sector where the row's virus keeps it. Returns the
  // image as it should be after the restore.
  std::vector<uint8_t> infected_image(const RestoreCase& c) {
    const bool hard_disk = c.disk.kilobytes == 0;
    image = hard_disk ? make_hard_disk_image(work, "DISK1.IMG", HARD_DISK_MEGABYTES)
                      : make_fat_image(work, "DISK1.IMG", c.disk.kilobytes, c.disk.mkfs_options);
    tool_put(work, image, "README.TXT", pattern_bytes(3000, 1));
    tool_put(work, image, "GAME.COM", pattern_bytes(700, 2));
    infected_at = hard_disk && !c.in_partition_sector ? PARTITION_START : 0;
    clean = sector_at(image.path, infected_at);
    const Sector boot = sector_at(image.path, hard_disk ? PARTITION_START : 0);
    const uint32_t total = hard_disk ? HARD_DISK_MEGABYTES * 2048u : c.disk.geometry.total_sectors();
    const uint32_t chosen = c.in_partition_sector ? 10 : total - 1;  // the track before the partition; the last sector
    copy_at = clean_copy_lba(c.row, c.disk.geometry, hard_disk, chosen);
    infected = infected_sector(clean, c.row, c.disk.geometry, chosen, boot);
    put_sector(image.path, copy_at, clean);
    const std::vector<uint8_t> restored = read_file(image.path);
    put_sector(image.path, infected_at, infected);
    return restored;
  }

  std::string drive_option(const RestoreCase& c, bool read_only = false) const {
    return std::string(c.disk.kilobytes == 0 ? "C:=" : "A:=") + image.path + (read_only ? ":ro" : "");
  }

  std::string letter(const RestoreCase& c) const { return c.disk.kilobytes == 0 ? "C:" : "A:"; }

  // One run with switch R and the result lines on the printer; it ends with
  // 3 when it found a virus. Its boot_sector records are kept.
  std::string repair_run(const RestoreCase& c, bool read_only = false, int status = 3) {
    fs::remove(printer_path());
    const std::string records = work.file("restore.jsonl");
    const BatchRun run = batch({"--json", records, "--printer", printer_path(), "--drive", drive_option(c, read_only),
                                letter(c), "-r", "-p", "-s"});
    EXPECT_EQ(run.status(), status) << run.err();
    boot_records.clear();
    std::istringstream lines(text_file(records));
    for (std::string line; std::getline(lines, line);) {
      const auto record = nlohmann::json::parse(line);
      if (record["record"] == "boot_sector") boot_records.push_back(record);
    }
    return fs::exists(printer_path()) ? printer_output() : "";
  }

  std::vector<nlohmann::json> boot_records;

  std::string backup(int n) const { return image.path + ".boot-" + std::to_string(n) + ".bak"; }

  ToolImage image;
  Sector clean{};
  Sector infected{};
  uint32_t infected_at = 0;
  uint32_t copy_at = 0;
};

class RestoredTest : public BootRestoreTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoredTest, PutsTheCleanSectorBackByteForByte) {
  const RestoreCase& c = GetParam();
  const std::vector<uint8_t> expected = infected_image(c);
  const std::string first = repair_run(c);
  EXPECT_TRUE(contains(first, "holds a virus:\n" + boot_virus_name(c.row) + " \n" + RESTORED)) << first;
  EXPECT_TRUE(contains(first, "Restored boot sectors            1\n")) << first;
  EXPECT_TRUE(read_file(image.path) == expected) << "the image is the clean one, the virus's copy left where it was";
  EXPECT_EQ(read_file(backup(0)), std::vector<uint8_t>(infected.begin(), infected.end()));
  ASSERT_EQ(boot_records.size(), 1u);
  EXPECT_EQ(boot_records[0]["restore"], nlohmann::json({{"result", "restored"}}));

  const std::string second = repair_run(c, false, 0);
  EXPECT_TRUE(boot_records.empty());
  EXPECT_FALSE(contains(second, "holds a virus")) << second;
  EXPECT_TRUE(contains(second, "Restored boot sectors            0\n")) << second;
  EXPECT_FALSE(fs::exists(backup(1)));
  std::string report;
  EXPECT_TRUE(tool_check(work, image, report)) << report;
  EXPECT_EQ(tool_content(image, "README.TXT"), pattern_bytes(3000, 1));
  EXPECT_EQ(tool_content(image, "GAME.COM"), pattern_bytes(700, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Images, RestoredTest,
    ::testing::Values(RestoreCase{0, FLOPPY_360K}, RestoreCase{0, FLOPPY_1440K}, RestoreCase{1, FLOPPY_360K},
                      RestoreCase{1, FLOPPY_1440K}, RestoreCase{2, FLOPPY_360K}, RestoreCase{2, FLOPPY_1440K},
                      RestoreCase{3, FLOPPY_360K_RESERVED}, RestoreCase{3, FLOPPY_1440K_RESERVED},
                      RestoreCase{4, FLOPPY_360K}, RestoreCase{4, FLOPPY_1440K}, RestoreCase{5, FLOPPY_2880K},
                      RestoreCase{6, FLOPPY_360K}, RestoreCase{6, FLOPPY_1440K}, RestoreCase{0, HARD_DISK},
                      RestoreCase{1, HARD_DISK, true}, RestoreCase{2, HARD_DISK}, RestoreCase{3, HARD_DISK, true},
                      RestoreCase{4, HARD_DISK}, RestoreCase{5, HARD_DISK, true}, RestoreCase{6, HARD_DISK}),
    case_name);

struct RefusedCase {
  const char* name;
  RestoreCase restore;
  bool read_only;
  std::function<void(const std::string& image, uint32_t copy_at)> spoil;
  const char* says;
};

class RefusedTest : public BootRestoreTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, LeavesTheImageByteForByteAndSaysWhy) {
  const RefusedCase& c = GetParam();
  infected_image(c.restore);
  c.spoil(image.path, copy_at);
  const std::vector<uint8_t> before = read_file(image.path);
  const std::string printed = repair_run(c.restore, c.read_only);
  EXPECT_TRUE(contains(printed, std::string("  boot sector cannot be restored: ") + c.says + "\n")) << printed;
  EXPECT_TRUE(contains(printed, "Restored boot sectors            0\n")) << printed;
  ASSERT_EQ(boot_records.size(), 1u);
  EXPECT_EQ(boot_records[0]["restore"]["reason"], c.says);
  EXPECT_TRUE(read_file(image.path) == before);
  EXPECT_FALSE(fs::exists(backup(0)));
}

void no_spoil(const std::string&, uint32_t) {}

std::string refused_name(const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Images, RefusedTest,
    ::testing::Values(
        RefusedCase{"NoCopy", {0, FLOPPY_1440K}, false,
                    [](const std::string& path, uint32_t at) { put_sector(path, at, Sector{}); },
                    "no clean copy where the virus keeps it"},
        RefusedCase{"ACopyThatIsNoBootSector", {6, FLOPPY_360K}, false,
                    [](const std::string& path, uint32_t at) { write_bytes_at(path, at * 512ull + 0x10, {7}); },
                    "the copy the virus kept is not plausible"},
        RefusedCase{"APartitionTableWithTwoActiveEntries", {3, HARD_DISK, true}, false,
                    [](const std::string& path, uint32_t at) { write_bytes_at(path, at * 512ull + 0x1CE, {0x80}); },
                    "the copy the virus kept is not plausible"},
        // Cylinder 40, sector 33 is past the end of a 1.44 MB floppy.
        RefusedCase{"APlacePastTheDisk", {5, FLOPPY_1440K}, false, no_spoil, "no clean copy where the virus keeps it"},
        RefusedCase{"ADriveMountedReadOnly", {2, FLOPPY_1440K}, true, no_spoil,
                    "the disk cannot be written"}),
    refused_name);

TEST_F(BootRestoreTest, CopiesNeverTakeTheNameOfAnotherFile) {
  const RestoreCase c{4, FLOPPY_360K};
  infected_image(c);
  fs::create_directory(backup(0));  // the name of the first copy is taken by a folder
  for (int n = 1; n < 3; ++n) write_file(backup(n), {1});
  const std::string printed = repair_run(c);
  EXPECT_TRUE(contains(printed, RESTORED)) << printed;
  EXPECT_EQ(read_file(backup(3)), std::vector<uint8_t>(infected.begin(), infected.end()));
  EXPECT_EQ(read_file(backup(1)), std::vector<uint8_t>{1});
  EXPECT_TRUE(fs::is_directory(backup(0)));
}

// With --backup the infected sector goes into that folder, under the
// image's own path, and nothing is put beside the image.
TEST_F(BootRestoreTest, WithABackupFolderTheInfectedSectorGoesThere) {
  const RestoreCase c{2, FLOPPY_1440K};
  const std::vector<uint8_t> expected = infected_image(c);
  const std::string folder = work.file("B");
  const BatchRun run = batch({"--printer", printer_path(), "--backup", folder, "--drive", drive_option(c), letter(c),
                              "-r", "-p"});
  ASSERT_EQ(run.status(), 3) << run.err();
  EXPECT_TRUE(contains(printer_output(), RESTORED)) << printer_output();
  EXPECT_TRUE(read_file(image.path) == expected);
  const std::string kept = fs::canonical(folder).string() + fs::absolute(image.path).lexically_normal().string() +
                           ".boot-0.bak";
  EXPECT_EQ(read_file(kept), std::vector<uint8_t>(infected.begin(), infected.end()));
  EXPECT_FALSE(fs::exists(backup(0)));
}

}  // namespace
}  // namespace rs::test
