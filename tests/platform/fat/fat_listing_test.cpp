#include <gtest/gtest.h>

#include <algorithm>

#include "support/fat_sample.h"
#include "support/image_fixture.h"

namespace rs::test {
namespace {

// The disks the listings and reads are compared on.
struct Layout {
  const char* name;
  char letter;
  FatFormat (*format)();
  uint8_t media;
  uint8_t sectors_per_cluster;
};

const Layout LAYOUTS[] = {
    {"Floppy1440", 'A', [] { return floppy_format(1440); }, 0xF0, 1},
    {"Floppy360", 'B', [] { return floppy_format(360); }, 0xFD, 2},
    {"HardDiskFat16", 'C', [] { return hard_disk_format(12); }, 0xF8, 4},
    {"Fat32Floppy", 'A', [] { return fat32_floppy_format(); }, 0xF0, 1},
    {"HardDiskFat32", 'C', [] { return fat32_partition_format(8); }, 0xF8, 8},
};

struct Listed {
  std::string name;
  uint8_t attributes;
  uint32_t size;
  std::string stamp;
};

constexpr uint8_t ARCHIVE = ATTR_ARCHIVE;
constexpr uint8_t DIRECTORY = ATTR_DIRECTORY;
const std::string DEFAULT_STAMP = "1993-03-10 09:05";

// The sample disk's listings: deleted entries and long names are no entries
// to DOS, and a file written after a deletion takes the freed slot.
const struct {
  const char* directory;
  std::vector<Listed> entries;
} LISTINGS[] = {
    {"",
     {
         {"WORK_DIS.KS", ATTR_VOLUME_LABEL, 0, DEFAULT_STAMP},
         {"COMMAND.COM", ARCHIVE, 5000, "1993-09-30 06:20"},
         {"IO.SYS", ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ARCHIVE, 700, "1993-09-30 06:20"},
         {"SECRET.DAT", ATTR_HIDDEN, 10, "2004-12-31 09:05"},
         {"LONGFI~1.TXT", ARCHIVE, 300, DEFAULT_STAMP},
         {"LOWER.TXT", ARCHIVE, 20, "1993-03-10 23:59"},
         {"EMPTY.DAT", ARCHIVE, 0, DEFAULT_STAMP},
         {"PIECE1", ARCHIVE, 4096, DEFAULT_STAMP},
         {"SCATTER.EXE", ARCHIVE, 3 * 4096 + 100, DEFAULT_STAMP},
         {"PIECE3", ARCHIVE, 4096, DEFAULT_STAMP},
         {"LONG.BIN", ARCHIVE, 150000, "1980-01-01 00:00"},
         {"PIECE5", ARCHIVE, 4096, DEFAULT_STAMP},
         {"PIECE6", ARCHIVE, 4096, DEFAULT_STAMP},
         {"SUB", DIRECTORY, 0, DEFAULT_STAMP},
     }},
    {"SUB",
     {
         {".", DIRECTORY, 0, DEFAULT_STAMP},
         {"..", DIRECTORY, 0, DEFAULT_STAMP},
         {"DEEP", DIRECTORY, 0, DEFAULT_STAMP},
         {"PROG.EXE", ARCHIVE, 2000, DEFAULT_STAMP},
     }},
    {"SUB/DEEP",
     {
         {".", DIRECTORY, 0, DEFAULT_STAMP},
         {"..", DIRECTORY, 0, DEFAULT_STAMP},
         {"X.COM", ARCHIVE, 33, "2107-12-31 09:05"},
     }},
};

class FatListingTest : public ImageTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override { mount(GetParam().letter, disk.disk()); }

  std::string dos_path(const std::string& path) {
    std::string dos = std::string(1, GetParam().letter) + ":\\" + path;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
  }

  FatBuilder disk = sample_disk(GetParam().format());
};

TEST_P(FatListingTest, ListingShowsEveryEntryAsStored) {
  for (const auto& listing : LISTINGS) {
    SCOPED_TRACE(listing.directory);
    const std::string directory = listing.directory;
    const auto ours = dos_listing(dos_path(directory.empty() ? "*.*" : directory + "/*.*"));
    ASSERT_EQ(ours.size(), listing.entries.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      const Listed& wanted = listing.entries[i];
      SCOPED_TRACE(wanted.name);
      EXPECT_EQ(ours[i].name, wanted.name);
      EXPECT_EQ(ours[i].attributes, wanted.attributes);
      EXPECT_EQ(ours[i].size, wanted.size);
      EXPECT_EQ(dos_stamp(ours[i].date, ours[i].time), wanted.stamp);
    }
  }
}

TEST_P(FatListingTest, EveryFileReadsAsWritten) {
  for (const SampleFile& file : sample_files()) {
    SCOPED_TRACE(file.path);
    EXPECT_EQ(dos_content(dos_path(file.path)), file.content);
  }
}

TEST_P(FatListingTest, AllocationComesFromTheBootSector) {
  const auto allocation = machine->dos.allocation(static_cast<uint8_t>(GetParam().letter - 'A' + 1));
  ASSERT_TRUE(allocation);
  EXPECT_EQ(allocation->media_descriptor, GetParam().media);
  EXPECT_EQ(allocation->sectors_per_cluster, GetParam().sectors_per_cluster);
  EXPECT_EQ(allocation->bytes_per_sector, 512);
  EXPECT_EQ(allocation->clusters, disk.clusters());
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
  EXPECT_EQ(dos_listing(dos_path("SUB\\DEEP\\*.COM")).at(0).name, "X.COM");
  EXPECT_EQ(dos_content(dos_path("lower.txt")), pattern_bytes(20, 5));
}

INSTANTIATE_TEST_SUITE_P(Layouts, FatListingTest, ::testing::ValuesIn(LAYOUTS),
                         [](const auto& layout) { return std::string(layout.param.name); });

}  // namespace
}  // namespace rs::test
