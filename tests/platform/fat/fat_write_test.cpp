#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/dos_stream.h"
#include "support/image_fixture.h"

namespace rs::test {
namespace {

struct Layout {
  const char* name;
  char letter;
  ToolImage (*make)(const TempDir&, const std::string&);
  uint32_t cluster_bytes;
};

ToolImage floppy_360(const TempDir& dir, const std::string& name) { return make_fat_image(dir, name, 360); }
ToolImage floppy_1440(const TempDir& dir, const std::string& name) { return make_fat_image(dir, name, 1440); }
ToolImage hard_disk(const TempDir& dir, const std::string& name) { return make_hard_disk_image(dir, name, 12); }

const Layout LAYOUTS[] = {
    {"Floppy360", 'A', floppy_360, 1024},
    {"Floppy1440", 'B', floppy_1440, 512},
    {"HardDiskFat16", 'C', hard_disk, 2048},
};

const std::vector<std::string> FILES = {"KEEP1.COM", "TARGET.EXE", "KEEP2.DAT", "SUB/INNER.COM"};
constexpr size_t TARGET_SIZE = 5000;

class FatWriteTest : public ImageTest, public ::testing::WithParamInterface<Layout> {
 protected:
  // Files around the one rewritten, and gaps in the free space so that a
  // longer rewrite is pieced together.
  ToolImage make_disk(const std::string& name) {
    ToolImage disk = GetParam().make(temp, name);
    const std::string old_file = temp.file("old-target");
    write_file(old_file, pattern_bytes(TARGET_SIZE, 2));
    std::filesystem::last_write_time(old_file, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::hours(24 * 365 * 3));
    tool_put(temp, disk, "KEEP1.COM", pattern_bytes(3000, 1));
    run_tool("mcopy -m " + disk.option() + " " + shell_quoted(old_file) + " ::/TARGET.EXE");
    for (int i = 0; i < 4; ++i) tool_put(temp, disk, "GAP" + std::to_string(i), pattern_bytes(3000, 10 + i));
    tool_put(temp, disk, "KEEP2.DAT", pattern_bytes(7000, 3));
    run_tool("mdel " + disk.option() + " ::/GAP0 ::/GAP2");
    run_tool("mmd " + disk.option() + " ::/SUB");
    tool_put(temp, disk, "SUB/INNER.COM", pattern_bytes(100, 4));
    mount(GetParam().letter, disk);
    return disk;
  }

  std::string dos_path(const std::string& tool_path) {
    std::string path = std::string(1, GetParam().letter) + ":\\" + tool_path;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  }

  std::map<std::string, std::vector<uint8_t>> contents(const ToolImage& disk) {
    std::map<std::string, std::vector<uint8_t>> all;
    for (const auto& file : FILES) all[file] = tool_content(disk, file);
    return all;
  }

  void expect_clean(const ToolImage& disk) {
    std::string report;
    EXPECT_TRUE(tool_check(temp, disk, report)) << report;
  }

  ToolEntry tool_entry(const ToolImage& disk, const std::string& directory, const std::string& name) {
    for (const ToolEntry& entry : tool_listing(disk, directory)) {
      if (entry.name == name) return entry;
    }
    ADD_FAILURE() << name << " not listed";
    return {};
  }

  uint32_t free_clusters(const ToolImage& disk) {
    std::string report;
    EXPECT_TRUE(tool_check(temp, disk, report)) << report;
    const size_t slash = report.rfind('/');
    const size_t used_at = report.rfind(' ', slash) + 1;
    return static_cast<uint32_t>(std::stoul(report.substr(slash + 1)) - std::stoul(report.substr(used_at)));
  }
};

TEST_P(FatWriteTest, RewriteTakesTheOldFilesPlaceOnlyAtClose) {
  const uint32_t cluster = GetParam().cluster_bytes;
  const struct {
    const char* what;
    size_t size;
  } cases[] = {
      {"shorter", 1000},
      {"equal", TARGET_SIZE},
      {"longer, across the gaps", 9 * cluster + 77},
      {"one cluster exactly", cluster},
      {"empty", 0},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolImage disk = make_disk("rewrite" + std::to_string(++serial) + ".img");
    auto expected = contents(disk);
    const auto content = pattern_bytes(c.size, 99);
    expected["TARGET.EXE"] = content;

    uint16_t handle = 0;
    ASSERT_EQ(machine->dos.open(dos_path("TARGET.EXE"), OpenMode::replace, handle), DosError::none);
    size_t count = 0;
    ASSERT_EQ(machine->dos.write(handle, content, count), DosError::none);
    EXPECT_EQ(count, content.size());
    EXPECT_EQ(tool_content(disk, "TARGET.EXE"), pattern_bytes(TARGET_SIZE, 2)) << "replaced before close";
    ASSERT_EQ(machine->dos.close(handle), DosError::none);

    expect_clean(disk);
    EXPECT_EQ(contents(disk), expected);
    EXPECT_EQ(dos_content(dos_path("TARGET.EXE")), content);
    const ToolEntry entry = tool_entry(disk, "", "TARGET.EXE");
    EXPECT_EQ(entry.size, c.size);
    EXPECT_EQ(entry.attributes, ATTR_ARCHIVE);
    EXPECT_EQ(entry.stamp, "1994-05-17 13:45");
  }
}

TEST_P(FatWriteTest, AbandonedRewriteLeavesTheImageAsItWas) {
  const ToolImage disk = make_disk("abandon.img");
  const auto before = read_file(disk.path);
  size_t written = 0;
  ASSERT_EQ(dos_write(dos_path("TARGET.EXE"), OpenMode::replace, pattern_bytes(20000, 5), written, true),
            DosError::none);
  EXPECT_EQ(written, 20000u);
  EXPECT_EQ(read_file(disk.path), before);
  EXPECT_EQ(dos_content(dos_path("TARGET.EXE")), pattern_bytes(TARGET_SIZE, 2));
}

TEST_P(FatWriteTest, NewAndEmptiedFilesAreWrittenAsTheyGo) {
  const ToolImage disk = make_disk("create.img");
  auto expected = contents(disk);
  {
    auto report = DosStream::open(machine->dos, dos_path("VIRUS.DAT"), "w+t");
    ASSERT_TRUE(report);
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(report->write("A:\\SOME\\FILE.COM  infected\n"));
  }
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "A:\\SOME\\FILE.COM  infected\r\n";
  EXPECT_EQ(tool_content(disk, "VIRUS.DAT"), std::vector<uint8_t>(lines.begin(), lines.end()));

  ASSERT_EQ(dos_write(dos_path("SUB/NEW.COM"), OpenMode::create, pattern_bytes(4321, 6)), DosError::none);
  ASSERT_EQ(dos_write(dos_path("KEEP1.COM"), OpenMode::create, pattern_bytes(12, 7)), DosError::none);
  ASSERT_EQ(dos_write(dos_path("FRESH.BIN"), OpenMode::replace, pattern_bytes(2500, 8)), DosError::none);
  expected["KEEP1.COM"] = pattern_bytes(12, 7);

  expect_clean(disk);
  EXPECT_EQ(contents(disk), expected);
  EXPECT_EQ(tool_content(disk, "SUB/NEW.COM"), pattern_bytes(4321, 6));
  EXPECT_EQ(tool_content(disk, "FRESH.BIN"), pattern_bytes(2500, 8));
  EXPECT_EQ(tool_entry(disk, "SUB", "NEW.COM").attributes, ATTR_ARCHIVE);
}

TEST_P(FatWriteTest, SubdirectoryGrowsByAClusterForNewEntries) {
  const ToolImage disk = make_disk("grow.img");
  const size_t files = 3 * GetParam().cluster_bytes / 32;
  for (size_t i = 0; i < files; ++i) {
    ASSERT_EQ(dos_write(dos_path("SUB/F" + std::to_string(i) + ".TXT"), OpenMode::create, pattern_bytes(i, 9)),
              DosError::none);
  }
  expect_clean(disk);
  const auto listed = tool_listing(disk, "SUB");
  ASSERT_EQ(listed.size(), files + 3);
  EXPECT_EQ(listed.back().name, "F" + std::to_string(files - 1) + ".TXT");
  const std::string last = "SUB/F" + std::to_string(files - 1) + ".TXT";
  EXPECT_EQ(tool_content(disk, last), pattern_bytes(files - 1, 9));
  EXPECT_EQ(dos_content(dos_path(last)), pattern_bytes(files - 1, 9));
}

TEST_P(FatWriteTest, AttributeChangesReachTheEntry) {
  const ToolImage disk = make_disk("attributes.img");
  const uint8_t changes[] = {ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM, 0, ATTR_ARCHIVE | ATTR_HIDDEN};
  for (const uint8_t attributes : changes) {
    ASSERT_EQ(machine->dos.set_attributes(dos_path("KEEP2.DAT"), attributes), DosError::none);
    EXPECT_EQ(tool_entry(disk, "", "KEEP2.DAT").attributes, attributes);
  }
  ASSERT_EQ(machine->dos.set_attributes(dos_path("SUB"), ATTR_HIDDEN), DosError::none);
  EXPECT_EQ(tool_entry(disk, "", "SUB").attributes, ATTR_DIRECTORY | ATTR_HIDDEN);
  EXPECT_EQ(machine->dos.set_attributes(dos_path("MISSING"), 0), DosError::file_not_found);
  expect_clean(disk);
}

TEST_P(FatWriteTest, ReadOnlyFileRefusesARewrite) {
  const ToolImage disk = make_disk("protected-file.img");
  ASSERT_EQ(machine->dos.set_attributes(dos_path("KEEP1.COM"), ATTR_READ_ONLY), DosError::none);
  const auto before = read_file(disk.path);
  for (const OpenMode mode : {OpenMode::create, OpenMode::replace}) {
    uint16_t handle = 0;
    EXPECT_EQ(machine->dos.open(dos_path("KEEP1.COM"), mode, handle), DosError::access_denied);
    EXPECT_EQ(machine->dos.open(dos_path("SUB"), mode, handle), DosError::access_denied);
  }
  EXPECT_EQ(read_file(disk.path), before);
  EXPECT_TRUE(critical_errors.empty());
}

TEST_P(FatWriteTest, FullDiskGivesAShortWriteAndTheRewriteIsAbandoned) {
  const ToolImage disk = make_disk("full.img");
  const uint32_t cluster = GetParam().cluster_bytes;
  const uint32_t spare = 3;
  tool_put(temp, disk, "FILLER.BIN", pattern_bytes((free_clusters(disk) - spare) * cluster, 30));
  mount(GetParam().letter, disk);  // again, to read the FAT the tools changed
  const auto before = read_file(disk.path);

  // The old file's clusters are not free until the new content has its own.
  size_t written = 0;
  ASSERT_EQ(dos_write(dos_path("TARGET.EXE"), OpenMode::replace, pattern_bytes(spare * cluster + 1, 31), written,
                      true, 1000),
            DosError::none);
  EXPECT_EQ(written, spare * cluster);
  EXPECT_EQ(read_file(disk.path), before);

  ASSERT_EQ(dos_write(dos_path("TARGET.EXE"), OpenMode::replace, pattern_bytes(spare * cluster, 32)),
            DosError::none);
  EXPECT_EQ(tool_content(disk, "TARGET.EXE"), pattern_bytes(spare * cluster, 32));
  expect_clean(disk);

  ASSERT_EQ(dos_write(dos_path("LAST.DAT"), OpenMode::create, pattern_bytes(100 * cluster, 33), written),
            DosError::none);
  const uint32_t freed = static_cast<uint32_t>((TARGET_SIZE + cluster - 1) / cluster);
  EXPECT_EQ(written, freed * cluster);
  EXPECT_EQ(tool_content(disk, "LAST.DAT"), pattern_bytes(written, 33));
  expect_clean(disk);
}

TEST_P(FatWriteTest, WriteProtectedImageRefusesEveryChangeWithACriticalError) {
  const ToolImage disk = make_disk("protected.img");
  mount(GetParam().letter, disk, true);
  const auto before = read_file(disk.path);
  const struct {
    const char* what;
    std::function<DosError()> change;
  } cases[] = {
      {"set attributes", [&] { return machine->dos.set_attributes(dos_path("KEEP1.COM"), 0); }},
      {"rewrite", [&] { return dos_write(dos_path("TARGET.EXE"), OpenMode::replace, {1, 2, 3}); }},
      {"empty an existing file", [&] { return dos_write(dos_path("KEEP2.DAT"), OpenMode::create, {}); }},
      {"new file", [&] { return dos_write(dos_path("VIRUS.DAT"), OpenMode::create, {}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    critical_errors.clear();
    EXPECT_EQ(c.change(), DosError::write_protected);
    EXPECT_EQ(critical_errors, std::vector<uint8_t>{0});
  }
  EXPECT_EQ(dos_content(dos_path("TARGET.EXE")), pattern_bytes(TARGET_SIZE, 2));
  EXPECT_EQ(read_file(disk.path), before);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FatWriteTest, ::testing::ValuesIn(LAYOUTS),
                         [](const auto& layout) { return std::string(layout.param.name); });

class FatRootTest : public ImageTest {};

TEST_F(FatRootTest, FullRootDirectoryRefusesNewFilesWithoutACriticalError) {
  const ToolImage disk = make_fat_image(temp, "root.img", 360);  // 112 root entries
  mount('A', disk);
  for (int i = 0; i < 112; ++i) {
    ASSERT_EQ(dos_write("A:\\F" + std::to_string(i), OpenMode::create, {}), DosError::none) << i;
  }
  EXPECT_EQ(dos_write("A:\\ONE.MORE", OpenMode::create, {}), DosError::access_denied);
  EXPECT_EQ(dos_write("A:\\ONE.MORE", OpenMode::replace, {1}), DosError::access_denied);
  EXPECT_TRUE(critical_errors.empty());
  EXPECT_EQ(tool_listing(disk, "").size(), 112u);
  std::string report;
  EXPECT_TRUE(tool_check(temp, disk, report)) << report;
}

TEST_F(FatRootTest, RewriteChangesOnlyTheFatsTheEntryAndClusters) {
  const ToolImage disk = make_fat_image(temp, "narrow.img", 1440);
  tool_put(temp, disk, "A.COM", pattern_bytes(1500, 1));
  tool_put(temp, disk, "B.COM", pattern_bytes(1500, 2));
  mount('A', disk);
  const auto before = read_file(disk.path);
  ASSERT_EQ(dos_write("A:\\A.COM", OpenMode::replace, pattern_bytes(2500, 3)), DosError::none);
  const auto after = read_file(disk.path);
  ASSERT_EQ(after.size(), before.size());

  // 1.44M: boot sector, two FATs of 9 sectors, 14 root sectors, then clusters.
  constexpr size_t FATS = 512, ROOT = 512 * 19, DATA = 512 * 33;
  for (size_t at = 0; at < after.size(); ++at) {
    if (after[at] == before[at]) continue;
    const bool in_fats = at >= FATS + 3 && at < ROOT;  // the media and reserved entries stay
    const bool in_first_entry = at >= ROOT && at < ROOT + 32;
    EXPECT_TRUE(in_fats || in_first_entry || at >= DATA) << "byte " << at << " changed";
  }
}

}  // namespace
}  // namespace rs::test
