#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/dos_stream.h"
#include "support/fat_builder.h"
#include "support/fat_reader.h"
#include "support/image_fixture.h"

namespace rs::test {
namespace {

struct Layout {
  const char* name;
  char letter;
  FatFormat (*format)();
  uint32_t cluster_bytes;
};

const Layout LAYOUTS[] = {
    {"Floppy360", 'A', [] { return floppy_format(360); }, 1024},
    {"Floppy1440", 'B', [] { return floppy_format(1440); }, 512},
    {"HardDiskFat16", 'C', [] { return hard_disk_format(12); }, 2048},
    {"Fat32Floppy", 'A', [] { return fat32_floppy_format(); }, 512},
    {"HardDiskFat32", 'C', [] { return fat32_partition_format(8); }, 4096},
    {"Fat32OnlyTheSecondFatActive", 'D', [] { return fat32_partition_format(1, false); }, 512},
};

const std::vector<std::string> FILES = {"KEEP1.COM", "TARGET.EXE", "KEEP2.DAT", "SUB/INNER.COM"};
constexpr size_t TARGET_SIZE = 5000;

// A disk mounted from memory, and where its file system starts.
struct Disk {
  std::shared_ptr<MemoryStore> store;
  uint64_t offset = 0;

  FatReader reader() const { return FatReader(store->bytes(), offset); }
};

class FatWriteTest : public ImageTest, public ::testing::WithParamInterface<Layout> {
 protected:
  // Files around the one rewritten, and gaps in the free space so that a
  // longer rewrite is pieced together. TARGET.EXE is years older than the
  // rewrite.
  static FatBuilder disk_before() {
    FatBuilder disk(GetParam().format());
    disk.add_file("KEEP1.COM", pattern_bytes(3000, 1));
    disk.add_file("TARGET.EXE", pattern_bytes(TARGET_SIZE, 2), {.date = packed_date(1991, 2, 3)});
    for (int i = 0; i < 4; ++i) disk.add_file("GAP" + std::to_string(i), pattern_bytes(3000, 10 + i));
    disk.add_file("KEEP2.DAT", pattern_bytes(7000, 3));
    disk.remove("GAP0");
    disk.remove("GAP2");
    disk.add_directory("SUB");
    disk.add_file("SUB/INNER.COM", pattern_bytes(100, 4));
    return disk;
  }

  Disk mount_disk(const FatBuilder& disk, bool writable = true) {
    return {mount(GetParam().letter, disk.disk(), writable), disk.format().hidden_sectors * 512ull};
  }
  Disk make_disk() { return mount_disk(disk_before()); }

  std::string dos_path(const std::string& path) {
    std::string dos = std::string(1, GetParam().letter) + ":\\" + path;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
  }

  std::map<std::string, std::vector<uint8_t>> contents(const Disk& disk) {
    const FatReader reader = disk.reader();
    std::map<std::string, std::vector<uint8_t>> all;
    for (const auto& file : FILES) all[file] = reader.content(file).value_or(std::vector<uint8_t>{});
    return all;
  }

  void expect_clean(const Disk& disk) { EXPECT_EQ(disk.reader().faults(), std::vector<std::string>{}); }

  DirEntry listed(const Disk& disk, const std::string& directory, const std::string& name) {
    for (const DirEntry& entry : disk.reader().listing(directory)) {
      if (entry.name == name) return entry;
    }
    ADD_FAILURE() << name << " not listed";
    return {};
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Disk disk = make_disk();
    auto expected = contents(disk);
    const auto content = pattern_bytes(c.size, 99);
    expected["TARGET.EXE"] = content;

    uint16_t handle = 0;
    ASSERT_EQ(machine->dos.open(dos_path("TARGET.EXE"), OpenMode::replace, handle), DosError::none);
    size_t count = 0;
    ASSERT_EQ(machine->dos.write(handle, content, count), DosError::none);
    EXPECT_EQ(count, content.size());
    EXPECT_EQ(disk.reader().content("TARGET.EXE"), pattern_bytes(TARGET_SIZE, 2)) << "replaced before close";
    ASSERT_EQ(machine->dos.close(handle), DosError::none);

    expect_clean(disk);
    EXPECT_EQ(contents(disk), expected);
    EXPECT_EQ(dos_content(dos_path("TARGET.EXE")), content);
    const DirEntry entry = listed(disk, "", "TARGET.EXE");
    EXPECT_EQ(entry.size, c.size);
    EXPECT_EQ(entry.attributes, ATTR_ARCHIVE);
    EXPECT_EQ(dos_stamp(entry.date, entry.time), "1994-05-17 13:45");
  }
}

TEST_P(FatWriteTest, AbandonedRewriteLeavesTheImageAsItWas) {
  const Disk disk = make_disk();
  const auto before = disk.store->bytes();
  size_t written = 0;
  ASSERT_EQ(dos_write(dos_path("TARGET.EXE"), OpenMode::replace, pattern_bytes(20000, 5), written, true),
            DosError::none);
  EXPECT_EQ(written, 20000u);
  EXPECT_EQ(disk.store->bytes(), before);
  EXPECT_EQ(dos_content(dos_path("TARGET.EXE")), pattern_bytes(TARGET_SIZE, 2));
}

TEST_P(FatWriteTest, NewAndEmptiedFilesAreWrittenAsTheyGo) {
  const Disk disk = make_disk();
  auto expected = contents(disk);
  {
    auto report = DosStream::open(machine->dos, dos_path("VIRUS.DAT"), "w+t");
    ASSERT_TRUE(report);
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(report->write("A:\\SOME\\FILE.COM  infected\n"));
  }
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "A:\\SOME\\FILE.COM  infected\r\n";
  EXPECT_EQ(disk.reader().content("VIRUS.DAT"), std::vector<uint8_t>(lines.begin(), lines.end()));

  ASSERT_EQ(dos_write(dos_path("SUB/NEW.COM"), OpenMode::create, pattern_bytes(4321, 6)), DosError::none);
  ASSERT_EQ(dos_write(dos_path("KEEP1.COM"), OpenMode::create, pattern_bytes(12, 7)), DosError::none);
  ASSERT_EQ(dos_write(dos_path("FRESH.BIN"), OpenMode::replace, pattern_bytes(2500, 8)), DosError::none);
  expected["KEEP1.COM"] = pattern_bytes(12, 7);

  expect_clean(disk);
  EXPECT_EQ(contents(disk), expected);
  EXPECT_EQ(disk.reader().content("SUB/NEW.COM"), pattern_bytes(4321, 6));
  EXPECT_EQ(disk.reader().content("FRESH.BIN"), pattern_bytes(2500, 8));
  EXPECT_EQ(listed(disk, "SUB", "NEW.COM").attributes, ATTR_ARCHIVE);
}

TEST_P(FatWriteTest, SubdirectoryGrowsByAClusterForNewEntries) {
  const Disk disk = make_disk();
  const size_t files = 3 * GetParam().cluster_bytes / 32;
  for (size_t i = 0; i < files; ++i) {
    ASSERT_EQ(dos_write(dos_path("SUB/F" + std::to_string(i) + ".TXT"), OpenMode::create, pattern_bytes(i, 9)),
              DosError::none);
  }
  expect_clean(disk);
  const auto listing = disk.reader().listing("SUB");
  ASSERT_EQ(listing.size(), files + 3);
  EXPECT_EQ(listing.back().name, "F" + std::to_string(files - 1) + ".TXT");
  const std::string last = "SUB/F" + std::to_string(files - 1) + ".TXT";
  EXPECT_EQ(disk.reader().content(last), pattern_bytes(files - 1, 9));
  EXPECT_EQ(dos_content(dos_path(last)), pattern_bytes(files - 1, 9));
}

TEST_P(FatWriteTest, AttributeChangesReachTheEntry) {
  const Disk disk = make_disk();
  const uint8_t changes[] = {ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM, 0, ATTR_ARCHIVE | ATTR_HIDDEN};
  for (const uint8_t attributes : changes) {
    ASSERT_EQ(machine->dos.set_attributes(dos_path("KEEP2.DAT"), attributes), DosError::none);
    EXPECT_EQ(listed(disk, "", "KEEP2.DAT").attributes, attributes);
  }
  ASSERT_EQ(machine->dos.set_attributes(dos_path("SUB"), ATTR_HIDDEN), DosError::none);
  EXPECT_EQ(listed(disk, "", "SUB").attributes, ATTR_DIRECTORY | ATTR_HIDDEN);
  EXPECT_EQ(machine->dos.set_attributes(dos_path("MISSING"), 0), DosError::file_not_found);
  expect_clean(disk);
}

TEST_P(FatWriteTest, ReadOnlyFileRefusesARewrite) {
  const Disk disk = make_disk();
  ASSERT_EQ(machine->dos.set_attributes(dos_path("KEEP1.COM"), ATTR_READ_ONLY), DosError::none);
  const auto before = disk.store->bytes();
  for (const OpenMode mode : {OpenMode::create, OpenMode::replace}) {
    uint16_t handle = 0;
    EXPECT_EQ(machine->dos.open(dos_path("KEEP1.COM"), mode, handle), DosError::access_denied);
    EXPECT_EQ(machine->dos.open(dos_path("SUB"), mode, handle), DosError::access_denied);
  }
  EXPECT_EQ(disk.store->bytes(), before);
  EXPECT_TRUE(critical_errors.empty());
}

TEST_P(FatWriteTest, FullDiskGivesAShortWriteAndTheRewriteIsAbandoned) {
  const uint32_t cluster = GetParam().cluster_bytes;
  const uint32_t spare = 3;
  FatBuilder full = disk_before();
  full.add_file("FILLER.BIN", pattern_bytes((full.free_clusters() - spare) * cluster, 30));
  const Disk disk = mount_disk(full);
  const auto before = disk.store->bytes();

  // The old file's clusters are not free until the new content has its own.
  size_t written = 0;
  ASSERT_EQ(dos_write(dos_path("TARGET.EXE"), OpenMode::replace, pattern_bytes(spare * cluster + 1, 31), written,
                      true, 1000),
            DosError::none);
  EXPECT_EQ(written, spare * cluster);
  EXPECT_EQ(disk.store->bytes(), before);

  ASSERT_EQ(dos_write(dos_path("TARGET.EXE"), OpenMode::replace, pattern_bytes(spare * cluster, 32)),
            DosError::none);
  EXPECT_EQ(disk.reader().content("TARGET.EXE"), pattern_bytes(spare * cluster, 32));
  expect_clean(disk);

  ASSERT_EQ(dos_write(dos_path("LAST.DAT"), OpenMode::create, pattern_bytes(100 * cluster, 33), written),
            DosError::none);
  const uint32_t freed = static_cast<uint32_t>((TARGET_SIZE + cluster - 1) / cluster);
  EXPECT_EQ(written, freed * cluster);
  EXPECT_EQ(disk.reader().content("LAST.DAT"), pattern_bytes(written, 33));
  expect_clean(disk);
}

TEST_P(FatWriteTest, WriteProtectedImageRefusesEveryChangeWithACriticalError) {
  const Disk disk = mount_disk(disk_before(), false);
  const auto before = disk.store->bytes();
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
  EXPECT_EQ(disk.store->bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FatWriteTest, ::testing::ValuesIn(LAYOUTS),
                         [](const auto& layout) { return std::string(layout.param.name); });

class FatRootTest : public ImageTest {};

TEST_F(FatRootTest, FullRootDirectoryRefusesNewFilesWithoutACriticalError) {
  const auto disk = mount('A', FatBuilder(floppy_format(360)).volume());  // 112 root entries
  for (int i = 0; i < 112; ++i) {
    ASSERT_EQ(dos_write("A:\\F" + std::to_string(i), OpenMode::create, {}), DosError::none) << i;
  }
  EXPECT_EQ(dos_write("A:\\ONE.MORE", OpenMode::create, {}), DosError::access_denied);
  EXPECT_EQ(dos_write("A:\\ONE.MORE", OpenMode::replace, {1}), DosError::access_denied);
  EXPECT_TRUE(critical_errors.empty());
  const FatReader reader(disk->bytes());
  EXPECT_EQ(reader.listing("").size(), 112u);
  EXPECT_EQ(reader.faults(), std::vector<std::string>{});
}

TEST_F(FatRootTest, RewriteChangesOnlyTheFatsTheEntryAndClusters) {
  FatBuilder narrow(floppy_format(1440));
  narrow.add_file("A.COM", pattern_bytes(1500, 1));
  narrow.add_file("B.COM", pattern_bytes(1500, 2));
  const auto disk = mount('A', narrow.volume());
  const auto before = disk->bytes();
  ASSERT_EQ(dos_write("A:\\A.COM", OpenMode::replace, pattern_bytes(2500, 3)), DosError::none);
  const auto after = disk->bytes();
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
