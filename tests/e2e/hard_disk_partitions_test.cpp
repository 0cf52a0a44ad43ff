// Hard-disk images of many partitions, laid out by sfdisk and formatted by
// mkfs.fat, through the program: every FAT partition on a letter of its
// own, a partition or an offset named with the image, repairs that fsck.fat
// finds clean, and chains of logical drives that go wrong.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

// Two primary FAT16 partitions, then an extended one holding two logical
// FAT16 drives and a logical FAT32 one.
const std::vector<std::string> FIVE_PARTITIONS = {
    "start=2048, size=32768, type=6",  "start=34816, size=32768, type=6", "start=67584, type=5",
    "size=32768, type=6",              "size=32768, type=6",              "size=73728, type=c",
};

// The infected program each partition holds, by fdisk's number, and the
// letter DOS gives the partition.
struct Planted {
  int partition;
  char letter;
  const char* repair_case;
};
const Planted PLANTED[] = {
    {1, 'C', "R55_row64"}, {5, 'D', "R3_row2"}, {6, 'E', "R21_row24"}, {7, 'F', "R36_row40"}, {2, 'G', "R9_row8"},
};

std::string program_name(int partition) { return "GAME" + std::to_string(partition) + ".COM"; }

class HardDiskPartitionsTest : public EndToEndTest {
 protected:
  PartitionedImage five_partitions() {
    PartitionedImage image = make_partitioned_image(work, "hd.img", 120, FIVE_PARTITIONS);
    for (const Planted& p : PLANTED) {
      tool_put(work, image.volume(p.partition), program_name(p.partition), infect(repair_case(p.repair_case)).file);
    }
    return image;
  }

  // A run of one turn for each DOS command line, the first given on the
  // command line and the others typed at the prompt: title, then for each
  // turn its drive note and summary, then "New scan" and the next line.
  BatchRun turns(const std::vector<std::string>& host_options, const std::vector<std::string>& lines) {
    std::string keys = "x";
    for (size_t i = 1; i < lines.size(); ++i) keys += "x{ENTER}{ENTER}" + lines[i] + "{ENTER}";
    std::vector<std::string> arguments = {"--printer", printer_path(), "--keys", keys};
    arguments.insert(arguments.end(), host_options.begin(), host_options.end());
    size_t from = 0;
    for (size_t to = lines[0].find(' '); from != std::string::npos; to = lines[0].find(' ', from)) {
      arguments.push_back(lines[0].substr(from, to == std::string::npos ? to : to - from));
      from = to == std::string::npos ? to : to + 1;
    }
    return batch(arguments);
  }

  void expect_repaired_and_clean(const PartitionedImage& image) {
    for (const Planted& p : PLANTED) {
      SCOPED_TRACE(program_name(p.partition));
      const ToolImage volume = image.volume(p.partition);
      EXPECT_EQ(tool_content(volume, program_name(p.partition)), infect(repair_case(p.repair_case)).expected);
      std::string report;
      EXPECT_TRUE(tool_check(work, volume, report)) << report;
    }
  }
};

TEST_F(HardDiskPartitionsTest, EveryPartitionOfTheImageIsScannedAndRepaired) {
  const PartitionedImage image = five_partitions();
  std::vector<std::string> lines;
  for (const Planted& p : PLANTED) lines.push_back(std::string(1, p.letter) + ":\\ -s -p -r");
  const std::string records = work.file("records.json");
  const BatchRun run = turns({"--drive", "C:=" + image.path, "--json", records}, lines);
  ASSERT_EQ(run.status(), 3) << run.err();
  EXPECT_EQ(run.err(), "retroscan: " + image.path +
                           ": C: partition 1 (FAT16), D: partition 5 (FAT16), E: partition 6 (FAT16), F: partition 7 "
                           "(FAT32), G: partition 2 (FAT16)\n");
  const std::string printed = printer_output();
  for (const Planted& p : PLANTED) {
    const std::string infected = std::string("Infected: ") + p.letter + ":\\" + program_name(p.partition) + "\n";
    EXPECT_TRUE(contains(printed, infected)) << infected << printed;
  }
  expect_repaired_and_clean(image);

  // The start record's drive map and each find name the partition too.
  std::ifstream lines_file(records);
  std::map<std::string, int> drive_partitions;
  std::map<std::string, int> found_partitions;
  for (std::string line; std::getline(lines_file, line);) {
    const auto record = nlohmann::json::parse(line);
    if (record["record"] == "start") {
      for (const auto& drive : record["drives"]) {
        if (drive.contains("image") && drive["image"] == image.path) {
          drive_partitions[drive["letter"].get<std::string>()] = drive["partition"].get<int>();
        }
      }
    }
    if (record["record"] == "infected_file") {
      found_partitions[record["dos_path"].get<std::string>().substr(0, 1)] = record["partition"].get<int>();
    }
  }
  const std::map<std::string, int> expected = {{"C", 1}, {"D", 5}, {"E", 6}, {"F", 7}, {"G", 2}};
  EXPECT_EQ(drive_partitions, expected);
  EXPECT_EQ(found_partitions, expected);
}

TEST_F(HardDiskPartitionsTest, EachPartitionNamedWithTheImageIsScannedAndRepaired) {
  const PartitionedImage image = five_partitions();
  std::vector<std::string> options;
  std::vector<std::string> lines;
  char letter = 'C';
  for (const Planted& p : PLANTED) {
    options.insert(options.end(), {"--drive", std::string(1, letter) + ":=" + image.path + "@" +
                                                  std::to_string(p.partition)});
    lines.push_back(std::string(1, letter) + ":\\ -s -p -r");
    ++letter;
  }
  // The FAT32 partition once more, by the byte its file system starts at.
  options.insert(options.end(), {"--drive", "H:=" + image.path + "@@" + std::to_string(image.volume(7).offset)});
  lines.push_back("H:\\ -s -p");
  const std::string records = work.file("records.json");
  options.insert(options.end(), {"--json", records});
  const BatchRun run = turns(options, lines);
  ASSERT_EQ(run.status(), 3) << run.err();
  EXPECT_EQ(run.err(), "");
  const std::string printed = printer_output();
  letter = 'C';
  for (const Planted& p : PLANTED) {
    const std::string infected = std::string("Infected: ") + letter++ + ":\\" + program_name(p.partition) + "\n";
    EXPECT_TRUE(contains(printed, infected)) << infected << printed;
  }
  EXPECT_FALSE(contains(printed, "Infected: H:")) << "repaired on F: before";
  EXPECT_EQ(occurrences(printed, "Scan summary"), 6u) << printed;
  expect_repaired_and_clean(image);

  // The drive map says where each file system starts in the image, also
  // where no partition number names it.
  std::ifstream lines_file(records);
  std::string first;
  std::getline(lines_file, first);
  const auto start = nlohmann::json::parse(first);
  std::map<std::string, std::pair<nlohmann::json, uint64_t>> places;
  for (const auto& drive : start["drives"]) {
    if (drive.contains("image")) {
      places[drive["letter"].get<std::string>()] = {drive["partition"], drive["offset"].get<uint64_t>()};
    }
  }
  EXPECT_EQ(places["C"], std::make_pair(nlohmann::json(1), image.volume(1).offset));
  EXPECT_EQ(places["F"], std::make_pair(nlohmann::json(7), image.volume(7).offset));
  EXPECT_EQ(places["H"], std::make_pair(nlohmann::json(nullptr), image.volume(7).offset));
}

TEST_F(HardDiskPartitionsTest, AHardDiskImageGivenAsAHostPathMountsEveryPartition) {
  const PartitionedImage image = five_partitions();
  const BatchRun run = turns({}, {image.path + " -s -p", "E:\\ -s -p", "H:\\ -s -p"});
  ASSERT_EQ(run.status(), 3) << run.err();
  EXPECT_EQ(run.err(), "retroscan: " + image.path +
                           ": D: partition 1 (FAT16), E: partition 5 (FAT16), F: partition 6 (FAT16), G: partition 7 "
                           "(FAT32), H: partition 2 (FAT16)\n");
  const std::string printed = printer_output();
  for (const std::string infected : {"D:\\GAME1.COM", "E:\\GAME5.COM", "H:\\GAME2.COM"}) {
    EXPECT_TRUE(contains(printed, "Infected: " + infected + "\n")) << infected << printed;
  }
}

// A chain of logical drives that loops or leads past the image: the line
// that says so, and the primary partitions mounted.
TEST_F(HardDiskPartitionsTest, ABrokenChainIsToldAndThePrimariesStillMount) {
  constexpr uint64_t FIRST_LINK = 67584;  // the extended partition's first sector
  constexpr uint64_t SECOND_LINK = 102400;
  const struct {
    const char* what;
    std::optional<uint32_t> link;   // where the first link sector's next entry points, from FIRST_LINK
    std::optional<uint64_t> cut;    // the size the image is cut to
    std::string problem;
  } cases[] = {
      {"a chain that points back to itself", 0, std::nullopt,
       "the chain of the extended partition comes back to sector 67584; it is followed no further"},
      {"a chain that points past its partition", 400'000, std::nullopt,
       "the chain of the extended partition leads to sector 467584, outside the extended partition; it is followed "
       "no further"},
      {"a chain that points past the image", std::nullopt, SECOND_LINK * 512,
       "the chain of the extended partition leads to sector 102400, past the end of the image; it is followed no "
       "further"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(printer_path());
    const PartitionedImage image = five_partitions();
    if (c.link) {
      // The second entry of the first link sector: the link to the next.
      std::vector<uint8_t> link(4);
      for (int i = 0; i < 4; ++i) link[i] = static_cast<uint8_t>(*c.link >> (8 * i));
      write_bytes_at(image.path, FIRST_LINK * 512 + 0x1BE + 16 + 8, link);
    }
    if (c.cut) std::filesystem::resize_file(image.path, *c.cut);
    const BatchRun run = turns({"--drive", "C:=" + image.path}, {"C:\\ -s -p", "E:\\ -s -p"});
    ASSERT_EQ(run.status(), 3) << run.err();
    EXPECT_EQ(run.err(), "retroscan: " + image.path + ": C: partition 1 (FAT16), D: partition 5 (FAT16), E: partition 2 "
                                                      "(FAT16)\nretroscan: " +
                             image.path + ": " + c.problem + "\n");
    const std::string printed = printer_output();
    EXPECT_TRUE(contains(printed, "Infected: C:\\GAME1.COM\n")) << printed;
    EXPECT_TRUE(contains(printed, "Infected: E:\\GAME2.COM\n")) << printed;
  }
}

}  // namespace
}  // namespace rs::test
