// Sectors that cannot be read, as a disk image marks them missing or
// unreadable: the FAT code reads around them, so that only what lies on a
// bad sector is lost, and says so where it is lost (a listing ends with
// clusters_missing, a file's read with a read fault).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fat/disk_mount.h"
#include "support/fat_builder.h"
#include "support/image_fixture.h"

namespace rs::test {
namespace {

constexpr int ROOT_FILES = 20;  // 16 in the root's first sector, 4 in its second

std::string file_name(int i) { return "F" + std::to_string(100 + i) + ".COM"; }

// Where the parts of a FAT12 floppy lie, in sectors, from its boot sector.
struct FloppyPlaces {
  uint32_t first_fat = 0;
  uint32_t sectors_per_fat = 0;
  uint32_t root = 0;
  uint32_t data = 0;  // cluster 2

  explicit FloppyPlaces(const std::vector<uint8_t>& volume) {
    const auto word = [&](size_t at) { return static_cast<uint32_t>(volume[at] | (volume[at + 1] << 8)); };
    first_fat = word(14);
    sectors_per_fat = word(22);
    root = first_fat + volume[16] * sectors_per_fat;
    data = root + word(17) * 32 / 512;
  }
  uint32_t cluster(uint32_t number) const { return data + number - 2; }
};

// The cluster after `cluster` in its chain, from the first FAT.
uint32_t next_cluster(const std::vector<uint8_t>& volume, const FloppyPlaces& places, uint32_t cluster) {
  const size_t at = places.first_fat * 512 + cluster + cluster / 2;
  const uint32_t pair = volume[at] | (volume[at + 1] << 8);
  return cluster % 2 ? pair >> 4 : pair & 0xFFF;
}

class FatBadSectorTest : public ImageTest {
 protected:
  // A 1.44M floppy: SMALL.COM in cluster 2, BIG.DAT in the 352 clusters after
  // it (its FAT entries run into the FAT's second sector), then twenty small
  // files in the root and a subfolder SUB of twenty more.
  FatBadSectorTest() : floppy(floppy_format(1440)) {
    floppy.add_file("SMALL.COM", pattern_bytes(100, 1));
    floppy.add_file("BIG.DAT", pattern_bytes(352 * 512, 2));
    for (int i = 0; i < ROOT_FILES; ++i) floppy.add_file(file_name(i), pattern_bytes(100, 10 + i));
    floppy.add_directory("SUB");
    for (int i = 0; i < ROOT_FILES; ++i) floppy.add_file("SUB/" + file_name(i), pattern_bytes(100, 40 + i));
  }

  std::shared_ptr<MemoryStore> mount_with_bad(const std::vector<uint32_t>& sectors) {
    auto store = std::make_shared<MemoryStore>(floppy.disk());
    for (const uint32_t sector : sectors) store->mark_unreadable(sector);
    std::string note;
    EXPECT_TRUE(mount_disk_store(*machine, 'A', store, note)) << note;
    EXPECT_EQ(note, "");
    return store;
  }

  // The names find first/next gives, and how the search ended.
  std::vector<std::string> names_in(const std::string& pattern, DosError& end) {
    std::vector<std::string> names;
    FindRecord record;
    machine->dos.set_dta(&record);
    for (end = machine->dos.find_first(pattern, 0xFF); end == DosError::none; end = machine->dos.find_next()) {
      names.push_back(record.name());
    }
    return names;
  }

  DosError read_error(const std::string& path) {
    DosError error = DosError::none;
    static_cast<void>(dos_content(path, error));
    return error;
  }

  FatBuilder floppy;
  const FloppyPlaces places{floppy.volume()};
};

TEST_F(FatBadSectorTest, ASectorOfTheFirstFatIsReadFromTheSecond) {
  mount_with_bad({places.first_fat, places.first_fat + 1});
  EXPECT_EQ(dos_content("A:\\SMALL.COM"), pattern_bytes(100, 1));
  EXPECT_EQ(dos_content("A:\\BIG.DAT"), pattern_bytes(352 * 512, 2));
  EXPECT_EQ(dos_write("A:\\NEW.TXT", OpenMode::create, pattern_bytes(700, 3)), DosError::none)
      << "the table was read whole, so it can be written";
  EXPECT_EQ(dos_content("A:\\NEW.TXT"), pattern_bytes(700, 3));
}

TEST_F(FatBadSectorTest, AFatSectorLostInEveryCopyCostsTheFilesWhoseChainsRunThroughIt) {
  mount_with_bad({places.first_fat + 1, places.first_fat + places.sectors_per_fat + 1});
  EXPECT_EQ(dos_content("A:\\SMALL.COM"), pattern_bytes(100, 1));
  EXPECT_EQ(read_error("A:\\BIG.DAT"), DosError::read_fault);
  DosError end = DosError::none;
  EXPECT_EQ(names_in("A:\\*.*", end).size(), 2u + ROOT_FILES + 1);
  EXPECT_EQ(dos_write("A:\\NEW.TXT", OpenMode::create, pattern_bytes(700, 3)), DosError::damaged_file_system)
      << "a table with entries it does not know is never written";
}

TEST_F(FatBadSectorTest, ARootSectorLostCostsItsEntriesAndTheListingSaysSo) {
  mount_with_bad({places.root + 1});
  DosError end = DosError::none;
  const std::vector<std::string> names = names_in("A:\\*.*", end);
  EXPECT_EQ(end, DosError::clusters_missing);
  ASSERT_EQ(names.size(), 16u);
  EXPECT_EQ(names.front(), "SMALL.COM");
  EXPECT_EQ(names.back(), file_name(13));
  EXPECT_EQ(read_error("A:\\" + file_name(14)), DosError::file_not_found) << "its entry lay on the lost sector";
  EXPECT_EQ(dos_content("A:\\" + file_name(13)), pattern_bytes(100, 23));
  EXPECT_EQ(read_error("A:\\SUB\\" + file_name(19)), DosError::path_not_found) << "SUB's entry lay there too";
  EXPECT_EQ(dos_write("A:\\NEW.TXT", OpenMode::create, pattern_bytes(70, 3)), DosError::damaged_file_system)
      << "an entry is never put where a lost one may lie";
}

TEST_F(FatBadSectorTest, ASubfolderSectorLostCostsItsEntriesAlone) {
  // SUB's first cluster comes after the root's files; its second holds
  // entries 16 to 21.
  const uint32_t sub_first = 2 + 1 + 352 + ROOT_FILES;
  mount_with_bad({places.cluster(next_cluster(floppy.volume(), places, sub_first))});
  DosError end = DosError::none;
  const std::vector<std::string> names = names_in("A:\\SUB\\*.*", end);
  EXPECT_EQ(end, DosError::clusters_missing);
  EXPECT_EQ(names.size(), 16u) << "\".\", \"..\" and 14 files";
  EXPECT_EQ(dos_content("A:\\SUB\\" + file_name(13)), pattern_bytes(100, 53));
  EXPECT_EQ(read_error("A:\\SUB\\" + file_name(14)), DosError::file_not_found);
  EXPECT_EQ(names_in("A:\\*.*", end).size(), 2u + ROOT_FILES + 1);
  EXPECT_EQ(end, DosError::no_more_files);
}

TEST_F(FatBadSectorTest, AContentSectorLostCostsThatFileAlone) {
  mount_with_bad({places.cluster(3 + 100)});
  EXPECT_EQ(read_error("A:\\BIG.DAT"), DosError::read_fault);
  EXPECT_EQ(dos_content("A:\\SMALL.COM"), pattern_bytes(100, 1));
  EXPECT_EQ(dos_content("A:\\" + file_name(0)), pattern_bytes(100, 10));
}

}  // namespace
}  // namespace rs::test
