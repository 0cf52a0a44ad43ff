// Shapes whose memory once grew with them: a folder of 200,000 files (8.3
// names, and long names that all need aliases), a ZIP of as many members,
// ZIPs nested four deep, a FAT32 volume of millions of clusters and a ZIP
// bomb. The whole run stays under 32 MiB at its peak, the largest resident
// set the kernel counted for it, and its JSON summary counts every entry as
// examined or recorded, and the record of the outermost container every
// member met inside it. Under the sanitizers, which take memory of their
// own, only the counts are checked.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/container_samples.h"

namespace rs::test {
namespace {

using nlohmann::json;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool PEAKS_MEASURED = false;
#else
constexpr bool PEAKS_MEASURED = true;
#endif

constexpr long PEAK_BOUND_KILOBYTES = 32 * 1024;
constexpr int ENTRIES = 200'000;

std::string shapes_tool() { return shell_quoted(std::string(RETROSCAN_SOURCE_DIR) + "/tests/support/memory_shapes.py"); }

class BoundedMemoryTest : public EndToEndTest {
 protected:
  struct Counts {
    int directories = 0;
    int files = 0;
    int not_examined = 0;
    int members = 0;  // of the container record written last, the outermost
    int examined = 0;
  };

  // One headless scan of `drive` with every file examined: its peak and
  // counts. It ends with 0, or with 4 where something was not examined.
  Counts scan(const std::string& drive, long& peak) {
    const std::string records = work.file("run.jsonl");
    const ProcessResult run = retroscan({"--batch", "--json", records, "--drive", "C:=" + drive + ":ro", "C:\\", "-a"});
    peak = run.peak_kilobytes;
    Counts counts;
    std::istringstream lines(text_file(records));
    for (std::string line; std::getline(lines, line);) {
      const json record = json::parse(line);
      if (record["record"] == "summary") {
        counts.directories = record["directories"];
        counts.files = record["files"];
      }
      if (record["record"] == "not_examined") ++counts.not_examined;
      if (record["record"] == "container") {
        counts.members = record["members"];
        counts.examined = record["examined"];
      }
    }
    EXPECT_EQ(run.status, counts.not_examined > 0 ? 4 : 0) << run.err;
    return counts;
  }

  void expect_bounded(const std::string& shape, long peak) {
    if (PEAKS_MEASURED) {
      EXPECT_LT(peak, PEAK_BOUND_KILOBYTES) << shape << ": a peak of " << peak << " KB";
    }
  }

  std::string shapes() const { return work.file("shapes"); }
};

// A folder's names go to disk past a small bound and its entries are looked
// at a piece at a time; whatever names they have, every file is examined.
TEST_F(BoundedMemoryTest, AFolderOfTwoHundredThousandFilesStaysWithinTheBound) {
  for (const char* names : {"", "long"}) {
    const std::string folder = shapes() + "/folder" + std::string(names);
    run_tool("python3 " + shapes_tool() + " folder " + shell_quoted(folder) + " " + std::to_string(ENTRIES) + " " +
             names);
    long peak = 0;
    const Counts counts = scan(folder, peak);
    EXPECT_EQ(counts.directories, 1) << names;
    EXPECT_EQ(counts.files, ENTRIES) << names;
    EXPECT_EQ(counts.not_examined, 0) << names;
    expect_bounded(std::string("folder ") + names, peak);
    std::filesystem::remove_all(folder);
  }
}

// Python's zipfile writes ZIP64's end records past 65,535 members, which
// the directory is read through a block at a time. The ZIP itself, too
// large to load, is walked as a container.
TEST_F(BoundedMemoryTest, AZipOfTwoHundredThousandMembersStaysWithinTheBound) {
  const std::string folder = shapes() + "/zip";
  std::filesystem::create_directories(folder);
  run_tool("python3 " + shapes_tool() + " zip " + shell_quoted(folder + "/members.zip") + " " + std::to_string(ENTRIES));
  long peak = 0;
  const Counts counts = scan(folder, peak);
  EXPECT_EQ(counts.directories, 2);
  EXPECT_EQ(counts.files, ENTRIES + 1);
  EXPECT_EQ(counts.not_examined, 0);
  EXPECT_EQ(counts.members, ENTRIES);
  EXPECT_EQ(counts.examined, ENTRIES);
  expect_bounded("zip", peak);
}

// Each ZIP inside another is spooled to disk past a small bound, and its
// members listed as the outer ones are: four deep, the deepest the walk goes.
TEST_F(BoundedMemoryTest, ZipsNestedFourDeepStayWithinTheBound) {
  constexpr int LEVELS = 4;
  constexpr int MEMBERS = 50'000;
  const std::string folder = shapes() + "/nested";
  std::filesystem::create_directories(folder);
  run_tool("python3 " + shapes_tool() + " nested " + shell_quoted(folder + "/nested.zip") + " " +
           std::to_string(LEVELS) + " " + std::to_string(MEMBERS));
  long peak = 0;
  const Counts counts = scan(folder, peak);
  EXPECT_EQ(counts.directories, 1 + LEVELS);
  EXPECT_EQ(counts.files, LEVELS * (MEMBERS + 1));
  EXPECT_EQ(counts.not_examined, 0) << "each ZIP too large to load is walked";
  EXPECT_EQ(counts.members, LEVELS * (MEMBERS + 1) - 1) << "all but the outermost ZIP are members";
  EXPECT_EQ(counts.examined, LEVELS * MEMBERS);
  expect_bounded("nested", peak);
}

// 16 GiB of 4 KiB clusters: the table is read in pieces, and a file of
// 8,192 clusters is followed as the walk reads it.
TEST_F(BoundedMemoryTest, AFat32VolumeOfMillionsOfClustersStaysWithinTheBound) {
  constexpr int FILES = 500;
  const std::string image = work.file("fat32.img");
  const std::string files = shapes() + "/files";
  run_tool("mkfs.fat -F 32 -s 8 -C " + shell_quoted(image) + " " + std::to_string(16 * 1024 * 1024) + " >/dev/null");
  run_tool("python3 " + shapes_tool() + " folder " + shell_quoted(files) + " " + std::to_string(FILES));
  const std::string big = work.file("big.bin");
  write_file(big, std::vector<uint8_t>(32u << 20, 0x90));
  const std::string tools = "MTOOLS_SKIP_CHECK=1 ";
  run_tool(tools + "mmd -i " + shell_quoted(image) + " ::/GAMES");
  run_tool(tools + "mcopy -i " + shell_quoted(image) + " " + shell_quoted(files) + "/* ::/GAMES/");
  run_tool(tools + "mcopy -i " + shell_quoted(image) + " " + shell_quoted(big) + " ::/BIG.BIN");
  long peak = 0;
  const Counts counts = scan(image, peak);
  EXPECT_EQ(counts.directories, 2);
  EXPECT_EQ(counts.files, FILES + 1);
  EXPECT_EQ(counts.not_examined, 1) << "BIG.BIN is too large to load";
  expect_bounded("FAT32", peak);
}

// 32 ZIPs of 4 GB of zeros in one small ZIP: what the inner ZIPs expand to
// goes to disk, and is cut short at the outer limit.
TEST_F(BoundedMemoryTest, ANestedZipBombStaysWithinTheBound) {
  const std::vector<uint8_t> kernel = zero_bomb_zip(4'000'000'000u);
  const std::string staging = shapes() + "/bomb";
  std::filesystem::create_directories(staging);
  std::string names;
  for (int i = 1; i <= 32; ++i) {
    const std::string name = "k" + std::to_string(i) + ".zip";
    write_file(staging + "/" + name, kernel);
    names += " " + name;
  }
  const std::string folder = shapes() + "/bomb-drive";
  std::filesystem::create_directories(folder);
  run_tool("cd " + shell_quoted(staging) + " && zip -q -9 " + shell_quoted(folder + "/bomb.zip") + names);
  long peak = 0;
  const Counts counts = scan(folder, peak);
  EXPECT_GT(counts.files, 1);
  EXPECT_GT(counts.not_examined, 0) << "the members too large to load and the ZIPs cut short";
  expect_bounded("bomb", peak);
}

}  // namespace
}  // namespace rs::test
