/*
 * Damages a 1.44M floppy image in one way at a time and checks that DOS calls on it end in a
 * definite error or a listing that stops. Each table case holds a function that edits a fresh
 * image; the test applies it, mounts the result on A: and branches on the kind of answer expected.
 * Separate tests rewrite a file whose chain loops and try disks that must be refused outright. The
 * chain edits look clusters up in the image's own FAT, so they need it intact when they run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/fat/disk_mount.h"
#include "support/fat_builder.h"
#include "support/fat_reader.h"
#include "support/floppy_edit.h"
#include "support/image_fixture.h"

namespace rs::test {
namespace {

// Not a multiple of 512: the fifth cluster holds 452 bytes of the file and 60 of slack.
constexpr size_t CHAIN_BYTES = 2500;  // five clusters
// 16 entries of 32 bytes fill the 512-byte cluster and leave no unused entry to end the listing,
// so a reader must ask the FAT whether the directory goes on.
constexpr int SUB_FILES = 14;         // with "." and "..", one full cluster

using Image = FloppyBytes;
using Damage = std::function<void(Image&)>;





// Stores the low 16 bits, low byte first, as FAT fields are laid out; higher bits are dropped.
void put_word(Image& image, size_t at, uint32_t value) {
  image[at] = static_cast<uint8_t>(value);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Captures by value, since the edit runs long after these arguments are gone.
Damage boot_byte(size_t at, uint8_t value) {
  return [=](Image& image) { image[at] = value; };
}
Damage boot_word(size_t at, uint16_t value) {
  return [=](Image& image) { put_word(image, at, value); };
}
Damage zero_boot_sector() {
  return [](Image& image) { std::fill(image.begin(), image.begin() + 512, 0); };
}
// The FAT entry of the index-th cluster of a file, set to a value.
Damage link(const std::string& name11, size_t index, uint32_t value) {
  return [=](Image& image) { floppy_fat_set(image, floppy_chain_of(image, name11, 3000).at(index), value); };
}
// The FAT entry of the index-th cluster of a file, pointing at its target-th.
Damage link_back(const std::string& name11, size_t index, size_t target) {
  return [=](Image& image) {
    const auto chain = floppy_chain_of(image, name11, 3000);
    floppy_fat_set(image, chain.at(index), chain.at(target));
  };
}
// The 32-bit size goes in as two words: 100000 (0x186A0) puts 0x86A0 at 28 and 1 at 30.
Damage entry_size(const std::string& name11, uint32_t size) {
  return [=](Image& image) {
    const size_t entry = floppy_entry_of(image, name11);
    put_word(image, entry + 28, size & 0xFFFF);
    put_word(image, entry + 30, size >> 16);
  };
}
// Leaves the size as it was, so cluster 0 gives an entry that claims 2500 bytes but has no chain.
Damage entry_cluster(const std::string& name11, uint16_t cluster) {
  return [=](Image& image) { put_word(image, floppy_entry_of(image, name11) + 26, cluster); };
}

// An unreadable disk still mounts, with the reason in the note; a read fault comes after the
// clusters before the damage are delivered; a listing that ends gives the entries found so far and
// no error of its own.
enum class Answer { unreadable_disk, read_fault, listing_ends };

struct DamageCase {
  const char* what;
  Damage damage;
  Answer answer;
  std::string detail;  // the reason given; the file read; the directory listed
  size_t count = 0;    // bytes read before the fault (whole clusters); entries listed
};

// Names as a directory entry stores them, padded to 8 and 3. They must stay above CASES, whose
// initializers copy them.
const std::string CHAIN = "CHAIN   EXE";
const std::string SUB = "SUB        ";

// Expected counts follow from where the chain breaks. Linking the third cluster to the first still
// gives three clusters, each once. Linking the second to 2000 gives two, as the free cluster is
// not read; setting the second's own entry to 0xFF7 marks that cluster bad, so one is left. With
// one sector per FAT, 2880 - 1 - 2 - 14 leaves 2863 clusters, while 512 bytes hold 341 FAT12
// entries.
const DamageCase CASES[] = {
    {"bytes per sector 0", boot_word(0x0B, 0), Answer::unreadable_disk, "bytes per sector 0"},
    {"boot sector all zeros", zero_boot_sector(), Answer::unreadable_disk, "bytes per sector 0"},
    {"sectors per cluster 3", boot_byte(0x0D, 3), Answer::unreadable_disk, "sectors per cluster 3"},
    {"no reserved sector", boot_word(0x0E, 0), Answer::unreadable_disk, "no reserved sector"},
    {"no FAT", boot_byte(0x10, 0), Answer::unreadable_disk, "no FAT"},
    {"FATs reach beyond the image", boot_word(0x16, 0xFFFF), Answer::unreadable_disk, "leave no room"},
    {"root directory beyond the image", boot_word(0x11, 0xFFF0), Answer::unreadable_disk, "leave no room"},
    {"more sectors than the image", boot_word(0x13, 5760), Answer::unreadable_disk, "the disk holds 1474560"},
    {"FAT too small for the clusters", boot_word(0x16, 1), Answer::unreadable_disk, "cannot hold 2863 clusters"},
    {"FAT32-sized cluster count", boot_byte(0x0D, 0), Answer::unreadable_disk, "sectors per cluster 0"},
    {"chain loops back to its start", link_back(CHAIN, 2, 0), Answer::read_fault, "CHAIN.EXE", 3 * 512},
    {"chain loops on itself", link_back(CHAIN, 0, 0), Answer::read_fault, "CHAIN.EXE", 512},
    {"chain leaves the FAT", link(CHAIN, 1, 0xFF0), Answer::read_fault, "CHAIN.EXE", 2 * 512},
    {"chain runs into a free cluster", link(CHAIN, 1, 2000), Answer::read_fault, "CHAIN.EXE", 2 * 512},
    {"chain runs into a bad cluster", link(CHAIN, 1, 0xFF7), Answer::read_fault, "CHAIN.EXE", 512},
    {"size beyond the chain", entry_size(CHAIN, 100000), Answer::read_fault, "CHAIN.EXE", 5 * 512},
    {"size of 4 GB", entry_size(CHAIN, 0xFFFFFFFF), Answer::read_fault, "CHAIN.EXE", 5 * 512},
    {"size without a cluster", entry_cluster(CHAIN, 0), Answer::read_fault, "CHAIN.EXE", 0},
    {"first cluster outside the disk", entry_cluster(CHAIN, 0xFFF), Answer::read_fault, "CHAIN.EXE", 0},
    {"full subdirectory loops on itself", link_back(SUB, 0, 0), Answer::listing_ends, "SUB", SUB_FILES + 2},
    {"full subdirectory runs into a free cluster", link(SUB, 0, 2000), Answer::listing_ends, "SUB", SUB_FILES + 2},
    {"subdirectory without a cluster", entry_cluster(SUB, 0), Answer::listing_ends, "SUB", 0},
};

class FatDamageTest : public ImageTest {
 protected:
  static Image base() {
    FatBuilder disk(floppy_format(1440));
    disk.add_file("GOOD.COM", pattern_bytes(1500, 1));
    disk.add_file("CHAIN.EXE", pattern_bytes(CHAIN_BYTES, 2));
    disk.add_directory("SUB");
    for (int i = 0; i < SUB_FILES; ++i) disk.add_file("SUB/F" + std::to_string(i), pattern_bytes(10, 3));
    return disk.volume();
  }

  static Image damaged(const Damage& damage) {
    Image image = base();
    damage(image);
    return image;
  }
};

TEST_F(FatDamageTest, EachDamageGetsAClearAnswer) {
  for (const DamageCase& c : CASES) {
    SCOPED_TRACE(c.what);
    const Image image = damaged(c.damage);
    std::string note;
    ASSERT_TRUE(mount_disk_store(*machine, 'A', std::make_shared<MemoryStore>(image), note));
    // Leaves only the critical errors raised by this case's own accesses.
    critical_errors.clear();
    DosError error = DosError::none;
    switch (c.answer) {
      case Answer::unreadable_disk: {
        EXPECT_NE(note.find(c.detail), std::string::npos) << note;
        EXPECT_EQ(note.find('\n'), std::string::npos);
        FindRecord record;
        machine->dos.set_dta(&record);
        EXPECT_EQ(machine->dos.find_first("A:\\*.*", 0xFF), DosError::general_failure);
        EXPECT_EQ(critical_errors, std::vector<uint8_t>{12});
        // Drive 1 is A: here, while the disk below counts from 0. The descriptor must be 0xF0 even
        // when the boot sector is all zeros, so it cannot be taken from there.
        const auto allocation = machine->dos.allocation(1);
        ASSERT_TRUE(allocation);
        EXPECT_EQ(allocation->media_descriptor, 0xF0);
        std::array<uint8_t, SECTOR_BYTES> sector{};
        // Sector reads bypass the file system and must return the damaged boot sector as it is.
        EXPECT_EQ(machine->disk.disk(0)->read_sector(0, sector), DISK_OK);
        EXPECT_TRUE(std::equal(sector.begin(), sector.end(), image.begin()));
        break;
      }
      case Answer::read_fault: {
        EXPECT_EQ(note, "");
        const auto content = dos_content("A:\\" + c.detail, error);
        EXPECT_EQ(error, DosError::read_fault);
        EXPECT_EQ(critical_errors, std::vector<uint8_t>{11});
        EXPECT_EQ(content.size(), c.count);
        // Five whole clusters are 2560 bytes, but the pattern covers 2500; the slack is not
        // compared.
        const auto expected = pattern_bytes(std::min(c.count, CHAIN_BYTES), 2);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), content.begin()));
        break;
      }
      case Answer::listing_ends:
        EXPECT_EQ(note, "");
        EXPECT_EQ(dos_listing("A:\\" + c.detail + "\\*.*").size(), c.count);
        // A new entry would need room that the broken chain cannot give, so the create is refused.
        EXPECT_EQ(dos_write("A:\\" + c.detail + "\\NEW.DAT", OpenMode::create, {}), DosError::access_denied);
        break;
    }
    // Damage to one file or directory must not spread to its neighbour.
    EXPECT_EQ(dos_content("A:\\GOOD.COM", error), c.answer == Answer::unreadable_disk ? Image{} : pattern_bytes(1500, 1));
  }
}

// All five clusters form a ring with no end mark, so freeing must stop once it comes round. The
// 700 new bytes need two clusters, and an empty fault list shows that none of the old ones stayed
// allocated.
TEST_F(FatDamageTest, RewriteOfALoopingFileFreesTheLoop) {
  const auto disk = mount('A', damaged(link_back(CHAIN, 4, 0)));
  ASSERT_EQ(dos_write("A:\\CHAIN.EXE", OpenMode::replace, pattern_bytes(700, 9)), DosError::none);
  const FatReader reader(disk->bytes());
  EXPECT_EQ(reader.faults(), std::vector<std::string>{});
  EXPECT_EQ(reader.content("CHAIN.EXE"), pattern_bytes(700, 9));
}

// The last case keeps the full image size, so only the letter can be the cause. A refused mount
// must also leave no drive behind.
TEST_F(FatDamageTest, DisksThatCannotBeMountedSayWhyInOneLine) {
  const struct {
    const char* what;
    char letter;
    size_t size;
    std::string words;
  } cases[] = {
      {"floppy cut inside its boot sector", 'A', 300,
       "300 bytes is no floppy disk size (360K, 720K, 1.2M, 1.44M or 2.88M) and its first sector is no FAT boot "
       "sector"},
      {"empty floppy", 'B', 0,
       "0 bytes is no floppy disk size (360K, 720K, 1.2M, 1.44M or 2.88M) and its first sector is no FAT boot sector"},
      {"hard disk without a whole sector", 'D', 511, "511 bytes is too small for a hard disk"},
      {"no drive letter", '3', 1474560, "no drive letter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image disk = base();
    disk.resize(c.size);
    std::string error;
    EXPECT_FALSE(mount_disk_store(*machine, c.letter, std::make_shared<MemoryStore>(disk), error));
    EXPECT_EQ(error, c.words);
    EXPECT_EQ(machine->dos.drive(c.letter), nullptr);
  }
}

TEST_F(FatDamageTest, HardDiskWhoseFirstSectorCannotBeReadSaysSo) {
  Image disk = base();
  // 1 MB gets past the size check that stops 511 bytes, so the mount goes on to the unreadable
  // sector.
  disk.resize(1024 * 1024);
  const auto store = std::make_shared<MemoryStore>(disk);
  store->mark_unreadable(0);
  std::string error;
  EXPECT_FALSE(mount_disk_store(*machine, 'D', store, error));
  EXPECT_EQ(error, "its first sector cannot be read");
}

}  // namespace
}  // namespace rs::test
