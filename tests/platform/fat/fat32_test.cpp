// What FAT32 has that FAT12 and FAT16 have not: the root directory as a
// cluster chain, 28-bit entries and clusters past 65535, the FSInfo sector,
// and a FAT that is not mirrored.
#include <gtest/gtest.h>

#include "platform/fat/disk_mount.h"
#include "support/fat_builder.h"
#include "support/fat_reader.h"
#include "support/image_fixture.h"

namespace rs::test {
namespace {

constexpr uint32_t INFO = 512;  // FSInfo is sector 1
constexpr uint32_t RESERVED = 32 * 512;

// Reads the low byte first, as FAT stores its numbers. The last byte is cast before the shift
// because it would otherwise be promoted to a signed int, and a value of 0x80 or more would be
// shifted into the sign bit.
uint32_t dword_in(const std::vector<uint8_t>& bytes, uint64_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// The reverse of dword_in: 0x41615252 goes out as 52 52 61 41. Nothing here checks the range, so
// the caller must leave four bytes at the offset.
void put_dword_in(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

class Fat32Test : public ImageTest {
 protected:
  // FSInfo holds the free count and the lowest free cluster that the FAT
  // itself gives.
  static void expect_info_follows(const FatReader& reader) {
    // Both checks are EXPECTs, so a wrong count does not hide what faults() has to say. An empty
    // list means that the reader found nothing to report.
    EXPECT_EQ(reader.info_free_count(), reader.free_clusters());
    EXPECT_EQ(reader.faults(), std::vector<std::string>{});
  }
};

TEST_F(Fat32Test, RootDirectoryGrowsByAClusterLikeASubdirectory) {
  const auto disk = mount('A', FatBuilder(fat32_floppy_format()).volume());
  // Forty entries need three clusters and the root starts with one, so its chain has to grow
  // twice.
  constexpr int FILES = 40;  // 16 entries to a cluster of 512 bytes
  for (int i = 0; i < FILES; ++i) {
    ASSERT_EQ(dos_write("A:\\F" + std::to_string(i) + ".TXT", OpenMode::create, pattern_bytes(i, 1)), DosError::none)
        << i;
  }
  const FatReader reader(disk->bytes());
  ASSERT_EQ(reader.listing("").size(), static_cast<size_t>(FILES));
  // The last entry lies in the third cluster, so it is reached only by following the root's chain.
  EXPECT_EQ(reader.content("F39.TXT"), pattern_bytes(39, 1));
  EXPECT_EQ(dos_listing("A:\\*.*").size(), static_cast<size_t>(FILES));
  expect_info_follows(reader);
}

// The root takes cluster 2 and the filler 3 to 66002, so HIGH.COM starts at 66003. FAT32 splits a
// first cluster into two 16-bit halves in the directory entry; without the upper half 66003 would
// become 467, a cluster of the filler, and the contents would not match.
TEST_F(Fat32Test, ClustersPast65535AreReadAndWritten) {
  FatBuilder built([] {
    FatFormat format = fat32_format(70'000);
    // The volume starts at sector 63 of the disk, which is why the reader below is given 63 * 512
    // as its offset.
    format.hidden_sectors = 63;
    return format;
  }());
  built.add_file("FILLER.BIN", pattern_bytes(66'000 * 512, 1));
  built.add_file("HIGH.COM", pattern_bytes(3000, 2));
  built.add_directory("SUB");
  built.add_file("SUB/DEEP.COM", pattern_bytes(700, 3));
  const auto disk = mount('C', built.disk());
  EXPECT_EQ(dos_content("C:\\HIGH.COM"), pattern_bytes(3000, 2));
  EXPECT_EQ(dos_content("C:\\SUB\\DEEP.COM"), pattern_bytes(700, 3));

  ASSERT_EQ(dos_write("C:\\HIGH.COM", OpenMode::replace, pattern_bytes(5000, 4)), DosError::none);
  ASSERT_EQ(dos_write("C:\\SUB\\NEW.COM", OpenMode::create, pattern_bytes(1200, 5)), DosError::none);
  const FatReader reader(disk->bytes(), 63 * 512);
  EXPECT_EQ(reader.content("HIGH.COM"), pattern_bytes(5000, 4));
  EXPECT_EQ(reader.content("SUB/NEW.COM"), pattern_bytes(1200, 5));
  EXPECT_EQ(dos_content("C:\\HIGH.COM"), pattern_bytes(5000, 4));
  expect_info_follows(reader);
}

// The top four bits of an entry are not the FAT's to change.
TEST_F(Fat32Test, TheTopBitsOfAnEntryStayAsTheyWere) {
  FatBuilder built(fat32_floppy_format());
  built.add_file("OLD.COM", pattern_bytes(1500, 1));  // clusters 3 to 5
  auto volume = built.volume();
  for (uint32_t copy = 0; copy < 2; ++copy) {
    // The entry is at 16384 + 16 = 16400 in the first copy and 22 * 512 bytes further on, at
    // 27664, in the second.
    const uint64_t entry = RESERVED + copy * 22 * 512 + 4 * 4;  // cluster 4 of FATs of 22 sectors
    // Cluster 4 links to 5, so the entry becomes 0xF0000005. Both copies get the bits so that they
    // still match. Code that took the entry without masking it to 28 bits would see a cluster far
    // outside the disk.
    put_dword_in(volume, entry, dword_in(volume, entry) | 0xF000'0000);
  }
  const auto disk = mount('A', volume);
  ASSERT_EQ(dos_write("A:\\OLD.COM", OpenMode::replace, pattern_bytes(100, 2)), DosError::none);
  EXPECT_EQ(dos_content("A:\\OLD.COM"), pattern_bytes(100, 2));
  EXPECT_EQ(dword_in(disk->bytes(), RESERVED + 4 * 4), 0xF000'0000u) << "freed, the top bits kept";
  expect_info_follows(FatReader(disk->bytes()));
}

TEST_F(Fat32Test, WithMirroringOffOnlyTheActiveFatIsWritten) {
  FatBuilder built(fat32_partition_format(1, false));
  built.add_file("KEEP.COM", pattern_bytes(2000, 1));
  const auto before = built.disk();
  const auto disk = mount('C', before);
  const uint64_t first_fat = 63 * 512 + RESERVED;
  // The field at 0x24 of the boot sector is FAT32's count of sectors per FAT, so the length
  // compared is the one the disk itself states.
  const uint64_t fat_bytes = dword_in(before, 63 * 512 + 0x24) * 512ull;
  ASSERT_EQ(dos_write("C:\\NEW.COM", OpenMode::create, pattern_bytes(9000, 2)), DosError::none);
  ASSERT_EQ(dos_write("C:\\KEEP.COM", OpenMode::replace, pattern_bytes(3000, 3)), DosError::none);
  const auto& after = disk->bytes();
  EXPECT_TRUE(std::equal(before.begin() + static_cast<std::ptrdiff_t>(first_fat),
                         before.begin() + static_cast<std::ptrdiff_t>(first_fat + fat_bytes),
                         after.begin() + static_cast<std::ptrdiff_t>(first_fat)))
      << "the inactive FAT is left alone";
  // The first FAT has just been shown not to have changed, so the chain of NEW.COM can come only
  // from the other one.
  const FatReader reader(after, 63 * 512);
  EXPECT_EQ(reader.content("NEW.COM"), pattern_bytes(9000, 2));
  EXPECT_EQ(reader.content("KEEP.COM"), pattern_bytes(3000, 3));
  expect_info_follows(reader);
}

TEST_F(Fat32Test, FsInfoFollowsTheFatOrIsLeftAlone) {
  const struct {
    const char* what;
    uint32_t lead_signature;
    // Zero stands for "leave the count that the builder wrote", not for a count of zero.
    uint32_t free_count_before;
    bool kept_to_the_fat;
  } cases[] = {
      {"a free count that is right", 0x41615252, 0, true},
      {"a free count that is wrong", 0x41615252, 7, true},
      {"a free count marked unknown", 0x41615252, 0xFFFFFFFF, true},
      {"no FSInfo signature", 0x12345678, 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FatBuilder built(fat32_floppy_format());
    built.add_file("A.COM", pattern_bytes(1500, 1));
    auto volume = built.volume();
    put_dword_in(volume, INFO, c.lead_signature);
    // The free count is at byte 488 of the FSInfo sector, and 0xFFFFFFFF there means that it is
    // not known.
    if (c.free_count_before != 0) put_dword_in(volume, INFO + 488, c.free_count_before);
    const auto disk = mount('A', volume);
    ASSERT_EQ(dos_write("A:\\B.COM", OpenMode::create, pattern_bytes(4000, 2)), DosError::none);
    const FatReader reader(disk->bytes());
    if (c.kept_to_the_fat) {
      expect_info_follows(reader);
      const uint32_t next = reader.info_next_free();
      // Clusters count from 2: one for the root, three for 1500 bytes and eight for 4000 bytes, so
      // the lowest free one is 14.
      EXPECT_EQ(next, 2u + 1 + 3 + 8) << "the root, A.COM and B.COM come first";
    } else {
      // Without the signature the sector is not taken for FSInfo, so it must stay byte for byte as
      // patched, the wrong count of 7 included.
      EXPECT_EQ(std::vector<uint8_t>(disk->bytes().begin() + INFO, disk->bytes().begin() + 2 * INFO),
                std::vector<uint8_t>(volume.begin() + INFO, volume.begin() + 2 * INFO));
    }
  }
}

TEST_F(Fat32Test, DamagedFat32BootSectorsSayWhy) {
  // The numbers follow from 2880 sectors, 32 of them reserved. Two FATs of 22 sectors leave 2804
  // clusters, 2 to 2805, so 2806 is the first past the end. Two FATs of 10 leave 2828 clusters,
  // but 10 sectors hold just 1280 entries. In 0x82 the top bit turns mirroring off and the low
  // four bits name FAT 2, where the two FATs are 0 and 1.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    size_t bytes;
    std::string reason;
  } cases[] = {
      {"root entries beside a FAT32 table", 0x11, 512, 2, "512 root directory entries beside a FAT32 table"},
      {"no FAT32 table size", 0x24, 0, 4, "sectors per FAT 0"},
      {"a version after 0.0", 0x2A, 0x0100, 2, "FAT32 version 1.0"},
      {"the root before the first cluster", 0x2C, 1, 4, "root directory cluster 1 outside the clusters"},
      {"the root past the last cluster", 0x2C, 2806, 4, "root directory cluster 2806 outside the clusters"},
      {"an active FAT that is not there", 0x28, 0x82, 2, "active FAT 2 of 2"},
      {"a table too small for the clusters", 0x24, 10, 4, "a FAT of 10 sectors cannot hold 2828 clusters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so that one damage does not carry over into the next.
    auto volume = FatBuilder(fat32_floppy_format()).volume();
    for (size_t i = 0; i < c.bytes; ++i) volume[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    std::string note;
    // The mount succeeds although the files are out of reach; the reason comes back in the note
    // alone.
    ASSERT_TRUE(mount_disk_store(*machine, 'A', std::make_shared<MemoryStore>(volume), note));
    EXPECT_NE(note.find("no file system that can be read (" + c.reason), std::string::npos) << note;
  }
}

}  // namespace
}  // namespace rs::test
