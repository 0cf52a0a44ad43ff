// A hard-disk image met in the walk is told by the same partition-table rule
// as one given with --drive: entries DOS does not use do not hide it, and
// one whose files cannot be read is told as not examined.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/fat_builder.h"

namespace rs::test {
namespace {

constexpr uint32_t FIRST_SECTOR = 63;
constexpr uint32_t SECTORS = 8192;  // 4 MiB
constexpr int HEADS = 16;
constexpr int SECTORS_PER_TRACK = 63;
constexpr int ROW = 40;

class ImageDetectionTest : public EndToEndTest {
 protected:
  // A hard disk whose FAT16 file system, holding A.COM, infected, lies from
  // sector 63 on, with these two partition entries.
  std::vector<uint8_t> hard_disk(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) const {
    const std::string part = work.file("part.img");
    std::filesystem::remove(part);
    run_tool("mkfs.fat -F 16 -s 1 -C " + shell_quoted(part) + " " + std::to_string(SECTORS / 2) + " >/dev/null");
    tool_put(work, ToolImage{part}, "A.COM", infected_com(ROW));
    std::vector<uint8_t> disk(512);
    std::copy(first.begin(), first.end(), disk.begin() + 0x1BE);
    std::copy(second.begin(), second.end(), disk.begin() + 0x1CE);
    disk[510] = 0x55;
    disk[511] = 0xAA;
    disk.resize(uint64_t{FIRST_SECTOR} * 512);
    const auto volume = read_file(part);
    disk.insert(disk.end(), volume.begin(), volume.end());
    return disk;
  }

  // The printer's lines of a batch run that finds and leaves out things
  // without any problem: status 0 all the same.
  std::string printed(const std::vector<std::string>& arguments) {
    std::filesystem::remove(printer_path());
    std::vector<std::string> all = {"--no-found-status", "--printer", printer_path()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const BatchRun run = batch(all);
    EXPECT_EQ(run.status(), 0) << run.err();
    return std::filesystem::exists(printer_path()) ? printer_output() : std::string();
  }

  static std::string found(const std::string& path) {
    return "Infected: " + path + "\n  found virus " + virus_name(ROW) + "\n";
  }
};

TEST_F(ImageDetectionTest, EntriesDosDoesNotUseHideNoImageFromTheWalk) {
  struct Case {
    const char* name;
    std::vector<uint8_t> entry;
  };
  std::vector<uint8_t> odd_flag(16);
  odd_flag[0] = 0x12;
  const Case cases[] = {
      {"an unused entry with an odd flag", odd_flag},
      {"an entry on the partition sector", partition_entry(0x00, 0x83, 0, 100, HEADS, SECTORS_PER_TRACK)},
      {"an entry past the end", partition_entry(0x00, 0x83, 1'000'000, 100, HEADS, SECTORS_PER_TRACK)},
  };
  const auto fat16 = partition_entry(0x80, 0x06, FIRST_SECTOR, SECTORS, HEADS, SECTORS_PER_TRACK);
  for (const auto& c : cases) {
    const auto disk = hard_disk(fat16, c.entry);
    c_drive.write("hd.img", disk);
    EXPECT_TRUE(contains(printed({"C:\\", "-a", "-p"}), found("C:\\HD.IMG\\PART1\\A.COM"))) << c.name;
    const std::string given = work.file("given.img");
    write_file(given, disk);
    EXPECT_TRUE(contains(printed({"--drive", "C:=" + given, "C:\\", "-a", "-p"}), found("C:\\A.COM"))) << c.name;
  }
}

// An image cut short before its FAT partition: its partition sector is
// tested, and what it could not read is told on every channel.
TEST_F(ImageDetectionTest, ImageWhoseFilesCannotBeReadIsToldAsNotExamined) {
  c_drive.write("hd.img", hard_disk(partition_entry(0x80, 0x83, FIRST_SECTOR, SECTORS, HEADS, SECTORS_PER_TRACK),
                                    partition_entry(0x00, 0x06, 1'000'000, SECTORS, HEADS, SECTORS_PER_TRACK)));
  EXPECT_TRUE(contains(printed({"C:\\", "-a", "-p"}), "Damaged, the rest of it left out: C:\\HD.IMG\n"));
  const BatchRun run = batch({"--json", "-", "C:\\"});
  std::vector<nlohmann::json> containers;
  std::istringstream lines(run.process.out);
  for (std::string line; std::getline(lines, line);) {
    const auto record = nlohmann::json::parse(line);
    if (record["record"] == "not_examined" && record["what"] == "container") containers.push_back(record);
  }
  ASSERT_EQ(containers.size(), 1u) << run.process.out;
  EXPECT_EQ(containers[0]["dos_path"], "C:\\HD.IMG");
  EXPECT_EQ(containers[0]["reason"], "damaged");
}

}  // namespace
}  // namespace rs::test
