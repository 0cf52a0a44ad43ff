#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "host/images/image_drive.h"
#include "support/fat_reader.h"
#include "support/fat_sample.h"
#include "support/tool_image_fixture.h"

// Image files against the real tools: disks that mkfs.fat and the mtools
// make, read and rewritten through the drive, and the disks the FAT tests
// build in memory, read by the tools, so that what those tests build and
// check is what the tools make and check.
namespace rs::test {
namespace {

struct Layout {
  const char* name;
  char letter;
  int kilobytes;  // a floppy; 0 for a hard disk
  FatFormat (*format)();
  int megabytes = 12;  // of a hard disk
  uint8_t type = 0x06;
};

// The mtools take a FAT32 file system for one only from 65525 clusters on.
FatFormat tools_fat32_format() {
  FatFormat format = fat32_format(40 * 2048 - 63);
  format.hidden_sectors = 63;
  return format;
}

const Layout LAYOUTS[] = {
    {"Floppy1440", 'A', 1440, [] { return floppy_format(1440); }},
    {"Floppy360", 'B', 360, [] { return floppy_format(360); }},
    {"HardDiskFat16", 'C', 0, [] { return hard_disk_format(12); }},
    {"HardDiskFat32", 'C', 0, tools_fat32_format, 40, 0x0C},
};

void expect_same_entries(const std::vector<DirEntry>& ours, const std::vector<ToolEntry>& theirs) {
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(theirs[i].name);
    EXPECT_EQ(ours[i].name, theirs[i].name);
    EXPECT_EQ(ours[i].attributes, theirs[i].attributes);
    EXPECT_EQ(ours[i].size, theirs[i].size);
    EXPECT_EQ(dos_stamp(ours[i].date, ours[i].time), theirs[i].stamp);
  }
}

// The entries of a listing without the volume label, which mdir shows apart.
std::vector<DirEntry> without_label(std::vector<DirEntry> entries) {
  std::erase_if(entries, [](const DirEntry& entry) { return entry.attributes & ATTR_VOLUME_LABEL; });
  return entries;
}

// Clusters in the file system, as fsck.fat counts them ("used/total").
uint32_t checked_clusters(const std::string& report) {
  return static_cast<uint32_t>(std::stoul(report.substr(report.rfind('/') + 1)));
}

class ImageDriveTest : public ToolImageTest, public ::testing::WithParamInterface<Layout> {
 protected:
  ToolImage tool_disk(const std::string& name) {
    if (GetParam().kilobytes != 0) return make_fat_image(temp, name, GetParam().kilobytes);
    return make_hard_disk_image(temp, name, GetParam().megabytes, GetParam().type);
  }

  // The sample disk's tree, made by the tools.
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
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  FatReader reader(const ToolImage& disk) { return FatReader(read_file(disk.path), disk.offset); }
};

TEST_P(ImageDriveTest, ToolDiskListsAndReadsAsTheToolsShowIt) {
  const ToolImage disk = tool_disk("tools.img");
  fill(disk);
  mount_image(GetParam().letter, disk);
  for (const std::string directory : {"", "SUB", "SUB/DEEP"}) {
    SCOPED_TRACE(directory);
    const auto theirs = tool_listing(disk, directory);
    auto ours = dos_listing(dos_path(directory.empty() ? "*.*" : directory + "/*.*"));
    if (directory.empty()) {
      ASSERT_FALSE(ours.empty());
      EXPECT_EQ(ours.front().attributes, ATTR_VOLUME_LABEL);
      std::string label = ours.front().name;
      std::erase(label, '.');
      EXPECT_EQ(label, tool_label(disk));
      EXPECT_EQ(reader(disk).label(), tool_label(disk));
    }
    expect_same_entries(without_label(ours), theirs);
    expect_same_entries(without_label(reader(disk).listing(directory)), theirs);
    for (const ToolEntry& entry : theirs) {
      if (entry.directory) continue;
      const std::string path = directory.empty() ? entry.name : directory + "/" + entry.name;
      SCOPED_TRACE(path);
      EXPECT_EQ(dos_content(dos_path(path)), tool_content(disk, path));
      EXPECT_EQ(reader(disk).content(path), tool_content(disk, path));
    }
  }
  std::string report;
  ASSERT_TRUE(tool_check(temp, disk, report)) << report;
  EXPECT_EQ(reader(disk).faults(), std::vector<std::string>{});
  const auto allocation = machine->dos.allocation(static_cast<uint8_t>(GetParam().letter - 'A' + 1));
  ASSERT_TRUE(allocation);
  EXPECT_EQ(allocation->clusters, std::min<uint32_t>(checked_clusters(report), 0xFFFF)) << "DOS's answer has 16 bits";
}

TEST_P(ImageDriveTest, DiskBuiltInMemoryIsWhatTheToolsRead) {
  const FatBuilder built = sample_disk(GetParam().format());
  const ToolImage disk{temp.file("built.img"), built.format().hidden_sectors * 512ull};
  write_file(disk.path, built.disk());
  std::string report;
  ASSERT_TRUE(tool_check(temp, disk, report)) << report;
  EXPECT_EQ(checked_clusters(report), built.clusters());
  EXPECT_EQ(tool_label(disk), "WORK_DISKS");
  for (const std::string directory : {"", "SUB", "SUB/DEEP"}) {
    SCOPED_TRACE(directory);
    expect_same_entries(without_label(reader(disk).listing(directory)), tool_listing(disk, directory));
  }
  for (const SampleFile& file : sample_files()) {
    SCOPED_TRACE(file.path);
    EXPECT_EQ(tool_content(disk, file.path), file.content);
  }
  const auto names = tool_listing(disk, "");
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const ToolEntry& e) { return e.name == "LONGFI~1.TXT"; }));
  EXPECT_EQ(tool_content(disk, "Long File Name.txt"), pattern_bytes(300, 4));
}

TEST_P(ImageDriveTest, RewriteOnAToolDiskIsCleanForFsckAndTheTools) {
  const ToolImage disk = tool_disk("rewrite.img");
  const std::string old_file = temp.file("old-target");
  write_file(old_file, pattern_bytes(5000, 2));
  std::filesystem::last_write_time(old_file, std::filesystem::file_time_type::clock::now() -
                                                 std::chrono::hours(24 * 365 * 3));
  tool_put(temp, disk, "KEEP1.COM", pattern_bytes(3000, 1));
  run_tool("mcopy -m " + disk.option() + " " + shell_quoted(old_file) + " ::/TARGET.EXE");
  for (int i = 0; i < 4; ++i) tool_put(temp, disk, "GAP" + std::to_string(i), pattern_bytes(3000, 10 + i));
  run_tool("mdel " + disk.option() + " ::/GAP0 ::/GAP2");
  run_tool("mmd " + disk.option() + " ::/SUB");
  tool_put(temp, disk, "SUB/INNER.COM", pattern_bytes(100, 4));
  mount_image(GetParam().letter, disk);

  const uint32_t cluster = reader(disk).cluster_bytes();
  const auto longer = pattern_bytes(9 * cluster + 77, 99);
  ASSERT_EQ(dos_write(dos_path("TARGET.EXE"), OpenMode::replace, longer), DosError::none);
  const size_t files = 2 * cluster / 32;  // the subdirectory grows
  for (size_t i = 0; i < files; ++i) {
    ASSERT_EQ(dos_write(dos_path("SUB/F" + std::to_string(i) + ".TXT"), OpenMode::create, pattern_bytes(i, 9)),
              DosError::none);
  }
  ASSERT_EQ(machine->dos.set_attributes(dos_path("KEEP1.COM"), ATTR_HIDDEN | ATTR_READ_ONLY), DosError::none);

  std::string report;
  EXPECT_TRUE(tool_check(temp, disk, report)) << report;
  EXPECT_EQ(reader(disk).faults(), std::vector<std::string>{});
  EXPECT_EQ(tool_content(disk, "TARGET.EXE"), longer);
  EXPECT_EQ(tool_content(disk, "KEEP1.COM"), pattern_bytes(3000, 1));
  EXPECT_EQ(tool_content(disk, "SUB/INNER.COM"), pattern_bytes(100, 4));
  const std::string last = "SUB/F" + std::to_string(files - 1) + ".TXT";
  EXPECT_EQ(tool_content(disk, last), pattern_bytes(files - 1, 9));
  EXPECT_EQ(reader(disk).content(last), pattern_bytes(files - 1, 9));
  for (const std::string directory : {"", "SUB"}) {
    SCOPED_TRACE(directory);
    expect_same_entries(without_label(reader(disk).listing(directory)), tool_listing(disk, directory));
  }
  std::map<std::string, ToolEntry> root;
  for (const ToolEntry& entry : tool_listing(disk, "")) root[entry.name] = entry;
  EXPECT_EQ(root["TARGET.EXE"].stamp, "1994-05-17 13:45");
  EXPECT_EQ(root["KEEP1.COM"].attributes, ATTR_HIDDEN | ATTR_READ_ONLY);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageDriveTest, ::testing::ValuesIn(LAYOUTS),
                         [](const auto& layout) { return std::string(layout.param.name); });

class ImageFileTest : public ToolImageTest {};

// 1.44M: FATs at sectors 1 and 10, the root at 19, clusters from 33 on.
constexpr size_t FAT1 = 512, FAT2 = 512 * 10, ROOT = 512 * 19;

void put_fat12(std::vector<uint8_t>& image, size_t fat, uint32_t cluster, uint32_t value) {
  const size_t at = fat + cluster + cluster / 2;
  uint32_t pair = image[at] | (image[at + 1] << 8);
  pair = cluster % 2 ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
  image[at] = static_cast<uint8_t>(pair);
  image[at + 1] = static_cast<uint8_t>(pair >> 8);
}

// fsck.fat -n finds nothing to mend, or only clusters that no file holds and
// FAT copies that differ where both look whole.
bool fsck_finds_only_lost_clusters(const std::string& report) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const bool allowed = line.empty() || line.starts_with("fsck.fat ") || line.starts_with("Reclaimed ") ||
                         line == "FATs differ but appear to be intact." || line == "  Using first FAT." ||
                         line == "Leaving filesystem unchanged." || line.find(" files, ") != std::string::npos;
    if (!allowed) return false;
  }
  return true;
}

TEST_F(ImageFileTest, FaultsTheTestsFindAreFaultsToFsck) {
  FatBuilder built(floppy_format(1440));
  built.add_file("ONE.COM", pattern_bytes(1500, 1));  // clusters 2 to 4
  built.add_file("TWO.COM", pattern_bytes(1500, 2));  // clusters 5 to 7
  const auto both_fats = [](uint32_t cluster, uint32_t value) {
    return [=](std::vector<uint8_t>& image) {
      for (const size_t fat : {FAT1, FAT2}) put_fat12(image, fat, cluster, value);
    };
  };
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"none", [](std::vector<uint8_t>&) {}},
      {"a chain that loops", both_fats(4, 2)},
      {"a chain cut short", both_fats(3, 0xFFF)},
      {"a lost cluster", both_fats(100, 0xFFF)},
      {"two chains that cross", both_fats(7, 3)},
      {"FAT copies that differ", [](std::vector<uint8_t>& image) { put_fat12(image, FAT2, 200, 0xFFF); }},
      {"a second FAT without its media", [](std::vector<uint8_t>& image) { put_fat12(image, FAT2, 0, 0x0F0); }},
      {"a lost cluster and FAT copies that differ", [](std::vector<uint8_t>& image) { put_fat12(image, FAT1, 9, 0xFFF); }},
      {"a size beyond the chain", [](std::vector<uint8_t>& image) { image[ROOT + 29] = 0x20; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = built.volume();
    c.damage(image);
    const ToolImage disk{temp.file("damaged.img")};
    write_file(disk.path, image);
    std::string report;
    const bool clean = tool_check(temp, disk, report);
    const auto faults = FatReader(image).faults();
    EXPECT_EQ(clean, faults.empty()) << report;
    EXPECT_EQ(clean, std::string(c.what) == "none") << report;
    EXPECT_EQ(only_lost_clusters(faults), fsck_finds_only_lost_clusters(report))
        << report << ::testing::PrintToString(faults);
  }
}

TEST_F(ImageFileTest, ImagesThatCannotBeMountedSayWhyInOneLine) {
  const std::string floppy = temp.file("short.img");
  write_file(floppy, std::vector<uint8_t>(1000000));
  std::string error;
  EXPECT_FALSE(mount_disk_image(*machine, 'a', floppy, false, error));
  EXPECT_EQ(error, "A: " + floppy +
                       ": 1000000 bytes is no floppy disk size (360K, 720K, 1.2M, 1.44M or 2.88M) and its first "
                       "sector is no FAT boot sector");
  EXPECT_EQ(machine->dos.drive('A'), nullptr);
  EXPECT_FALSE(mount_disk_image(*machine, 'A', temp.file("missing.img"), false, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_EQ(error.rfind("A: " + temp.file("missing.img") + ": ", 0), 0u) << error;
  EXPECT_FALSE(mount_disk_image(*machine, 'A', temp.path(), true, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

  const std::string blank = temp.file("blank.img");
  write_file(blank, std::vector<uint8_t>(1474560));
  error.clear();
  EXPECT_TRUE(mount_disk_image(*machine, 'B', blank, false, error));
  EXPECT_EQ(error, "B: " + blank +
                       ": no file system that can be read (bytes per sector 0); only its boot sectors can be examined");
}

// A FAT32 floppy, which the mtools do not take for one: what fsck.fat says
// of it after the drive's writes, and what the tests' reader reads.
TEST_F(ImageFileTest, Fat32FloppyIsWrittenAsFsckWantsIt) {
  const ToolImage disk = make_fat_image(temp, "fat32.img", 1440, "-F 32");
  mount_image('A', disk);
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(dos_write("A:\\F" + std::to_string(i) + ".COM", OpenMode::create, pattern_bytes(700 * i, i)),
              DosError::none);
  }
  ASSERT_EQ(dos_write("A:\\F7.COM", OpenMode::replace, pattern_bytes(9000, 77)), DosError::none);
  ASSERT_EQ(dos_write("A:\\F8.COM", OpenMode::create, {}), DosError::none);
  std::string report;
  EXPECT_TRUE(tool_check(temp, disk, report)) << report;
  const FatReader reader(read_file(disk.path));
  EXPECT_TRUE(reader.fat32());
  EXPECT_EQ(reader.faults(), std::vector<std::string>{});
  EXPECT_EQ(reader.content("F7.COM"), pattern_bytes(9000, 77));
  EXPECT_EQ(reader.content("F29.COM"), pattern_bytes(700 * 29, 29));
  EXPECT_EQ(dos_content("A:\\F29.COM"), pattern_bytes(700 * 29, 29));
}

TEST_F(ImageFileTest, ReadOnlyImageIsAWriteProtectedDisk) {
  FatBuilder built(floppy_format(720));
  built.add_file("KEEP.COM", pattern_bytes(1000, 1));
  const ToolImage disk{temp.file("protected.img")};
  write_file(disk.path, built.volume());
  mount_image('A', disk, true);
  EXPECT_EQ(dos_write("A:\\KEEP.COM", OpenMode::replace, {1, 2, 3}), DosError::write_protected);
  EXPECT_EQ(critical_errors, std::vector<uint8_t>{0});
  EXPECT_EQ(dos_content("A:\\KEEP.COM"), pattern_bytes(1000, 1));
  EXPECT_EQ(read_file(disk.path), built.volume());
}

}  // namespace
}  // namespace rs::test
