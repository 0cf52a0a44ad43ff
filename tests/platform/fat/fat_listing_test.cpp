#include <gtest/gtest.h>

#include <functional>

#include "support/image_fixture.h"

namespace rs::test {
namespace {

// The disks the listings and reads are compared on.
struct Layout {
  const char* name;
  char letter;
  ToolImage (*make)(const TempDir&);
  uint8_t media;
  uint8_t sectors_per_cluster;
};

ToolImage floppy_1440(const TempDir& dir) { return make_fat_image(dir, "f1440.img", 1440); }
ToolImage floppy_360(const TempDir& dir) { return make_fat_image(dir, "f360.img", 360); }
ToolImage hard_disk(const TempDir& dir) { return make_hard_disk_image(dir, "hd.img", 12); }

const Layout LAYOUTS[] = {
    {"Floppy1440", 'A', floppy_1440, 0xF0, 1},
    {"Floppy360", 'B', floppy_360, 0xFD, 2},
    {"HardDiskFat16", 'C', hard_disk, 0xF8, 4},
};

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

class FatListingTest : public ImageTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override {
    image = GetParam().make(temp);
    fill(image);
    mount(GetParam().letter, image);
  }

  // A tree with what real disks hold: a label, hidden and system files, a
  // long name, an empty file, deleted entries, a file pieced together from
  // freed gaps, a long chain and nested directories.
  void fill(const ToolImage& disk) {
    run_tool("mlabel " + disk.option() + " ::WORK_DISKS");
    tool_put(temp, disk, "COMMAND.COM", pattern_bytes(5000, 1));
    tool_put(temp, disk, "IO.SYS", pattern_bytes(700, 2));
    run_tool("mattrib " + disk.option() + " +h +s +r ::/IO.SYS");
    tool_put(temp, disk, "SECRET.DAT", pattern_bytes(10, 3));
    run_tool("mattrib " + disk.option() + " +h -a ::/SECRET.DAT");
    tool_put(temp, disk, "Long File Name.txt", pattern_bytes(300, 4));
    tool_put(temp, disk, "lower.txt", pattern_bytes(20, 5));
    tool_put(temp, disk, "EMPTY.DAT", {});
    for (int i = 1; i <= 6; ++i) tool_put(temp, disk, "PIECE" + std::to_string(i), pattern_bytes(4096, 10 + i));
    run_tool("mdel " + disk.option() + " ::/PIECE2 ::/PIECE4");
    tool_put(temp, disk, "SCATTER.EXE", pattern_bytes(3 * 4096 + 100, 20));
    tool_put(temp, disk, "LONG.BIN", pattern_bytes(150000, 21));
    run_tool("mmd " + disk.option() + " ::/SUB ::/SUB/DEEP");
    tool_put(temp, disk, "SUB/PROG.EXE", pattern_bytes(2000, 22));
    tool_put(temp, disk, "SUB/DEEP/X.COM", pattern_bytes(33, 23));
  }

  std::string dos_path(const std::string& tool_path) {
    std::string path = std::string(1, GetParam().letter) + ":\\" + tool_path;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  }

  ToolImage image;
};

TEST_P(FatListingTest, ListingMatchesTheTools) {
  for (const std::string directory : {"", "SUB", "SUB/DEEP"}) {
    SCOPED_TRACE(directory);
    auto ours = dos_listing(dos_path(directory.empty() ? "*.*" : directory + "/*.*"));
    if (directory.empty()) {
      ASSERT_FALSE(ours.empty());
      EXPECT_EQ(ours.front().attributes, ATTR_VOLUME_LABEL);
      std::string label = ours.front().name;
      std::erase(label, '.');
      EXPECT_EQ(label, tool_label(image));
      ours.erase(ours.begin());
    }
    const auto theirs = tool_listing(image, directory);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      SCOPED_TRACE(theirs[i].name);
      EXPECT_EQ(ours[i].name, theirs[i].name);
      EXPECT_EQ(ours[i].attributes, theirs[i].attributes);
      EXPECT_EQ(ours[i].size, theirs[i].size);
      EXPECT_EQ(dos_stamp(ours[i].date, ours[i].time), theirs[i].stamp);
    }
  }
}

TEST_P(FatListingTest, EveryFileReadsAsTheToolsGiveIt) {
  std::function<void(const std::string&)> compare = [&](const std::string& directory) {
    const std::string prefix = directory.empty() ? "" : directory + "/";
    for (const DirEntry& entry : dos_listing(dos_path(prefix + "*.*"))) {
      if (entry.name == "." || entry.name == ".." || (entry.attributes & ATTR_VOLUME_LABEL)) continue;
      SCOPED_TRACE(prefix + entry.name);
      if (entry.attributes & ATTR_DIRECTORY) {
        compare(prefix + entry.name);
      } else {
        EXPECT_EQ(dos_content(dos_path(prefix + entry.name)), tool_content(image, prefix + entry.name));
      }
    }
  };
  compare("");
  EXPECT_EQ(dos_content(dos_path("lower.txt")), pattern_bytes(20, 5));
  EXPECT_EQ(dos_content(dos_path("SCATTER.EXE")), pattern_bytes(3 * 4096 + 100, 20));
}

TEST_P(FatListingTest, AllocationComesFromTheBootSector) {
  std::string report;
  ASSERT_TRUE(tool_check(temp, image, report)) << report;
  const size_t slash = report.rfind('/');
  const auto clusters = static_cast<uint16_t>(std::stoul(report.substr(slash + 1)));
  const auto allocation = machine->dos.allocation(static_cast<uint8_t>(GetParam().letter - 'A' + 1));
  ASSERT_TRUE(allocation);
  EXPECT_EQ(allocation->media_descriptor, GetParam().media);
  EXPECT_EQ(allocation->sectors_per_cluster, GetParam().sectors_per_cluster);
  EXPECT_EQ(allocation->bytes_per_sector, 512);
  EXPECT_EQ(allocation->clusters, clusters);
}

TEST_P(FatListingTest, NamesAreFoundWhateverTheirCase) {
  uint16_t attributes = 0;
  ASSERT_EQ(machine->dos.get_attributes(dos_path("io.sys"), attributes), DosError::none);
  EXPECT_EQ(attributes, ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE);
  ASSERT_EQ(machine->dos.get_attributes(dos_path("sub/deep"), attributes), DosError::none);
  EXPECT_EQ(attributes, ATTR_DIRECTORY);
  EXPECT_EQ(machine->dos.get_attributes(dos_path("PIECE2"), attributes), DosError::file_not_found);
  EXPECT_EQ(machine->dos.get_attributes(dos_path("WORK_DIS.KS"), attributes), DosError::file_not_found);
  EXPECT_EQ(machine->dos.get_attributes(dos_path("COMMAND.COM\\X"), attributes), DosError::path_not_found);
  EXPECT_EQ(dos_listing(dos_path("NOWHERE\\*.*")).size(), 0u);
  EXPECT_EQ(upper(dos_listing(dos_path("SUB\\DEEP\\*.COM")).at(0).name), "X.COM");
}

INSTANTIATE_TEST_SUITE_P(Layouts, FatListingTest, ::testing::ValuesIn(LAYOUTS),
                         [](const auto& layout) { return std::string(layout.param.name); });

}  // namespace
}  // namespace rs::test
