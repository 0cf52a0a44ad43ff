// Disks told by their boot sector rather than their size: a floppy image cut
// short serves what it holds, and one of an odd size is the floppy its boot
// sector describes.
#include <gtest/gtest.h>

#include "platform/fat/disk_mount.h"
#include "support/fat_builder.h"
#include "support/image_fixture.h"

namespace rs::test {
namespace {

constexpr size_t KEPT = 100 * 1024;
// 1.44M: clusters of one sector from sector 33 on, so the first 100 KiB
// hold clusters 2 to 168.
constexpr uint32_t LAST_CLUSTER_KEPT = (KEPT / 512 - 33) + 1;

class TrimmedDiskTest : public ImageTest {
 protected:
  // A 1.44M floppy whose first files lie inside the first 100 KiB and whose
  // last one lies beyond.
  static FatBuilder floppy() {
    FatBuilder disk(floppy_format(1440));
    disk.add_file("INSIDE.COM", pattern_bytes(20'000, 1));
    disk.add_directory("SUB");
    disk.add_file("SUB/ALSO.COM", pattern_bytes(3000, 2));
    disk.add_file("FILLER.BIN", pattern_bytes(400'000, 3));
    disk.add_file("OUTSIDE.COM", pattern_bytes(5000, 4));
    return disk;
  }

  static std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
  }
};

TEST_F(TrimmedDiskTest, ACutFloppyServesTheClustersItHolds) {
  const auto disk = mount('A', cut(floppy().volume(), KEPT));
  EXPECT_EQ(dos_content("A:\\INSIDE.COM"), pattern_bytes(20'000, 1));
  EXPECT_EQ(dos_content("A:\\SUB\\ALSO.COM"), pattern_bytes(3000, 2));
  EXPECT_EQ(dos_listing("A:\\*.*").size(), 4u);

  critical_errors.clear();
  DosError error = DosError::none;
  const auto filler = dos_content("A:\\FILLER.BIN", error);
  EXPECT_EQ(error, DosError::read_fault);
  EXPECT_EQ(critical_errors, std::vector<uint8_t>{11});
  EXPECT_LE(filler.size(), (LAST_CLUSTER_KEPT - 1) * 512u) << "no byte from beyond the end";
  EXPECT_TRUE(dos_content("A:\\OUTSIDE.COM", error).empty());
  EXPECT_EQ(error, DosError::read_fault);

  // The BIOS disk is the floppy the boot sector describes, its sectors past
  // the end not found.
  const DiskGeometry g = machine->disk.disk(0)->geometry();
  EXPECT_EQ(g.cylinders, 80);
  EXPECT_EQ(g.heads, 2);
  EXPECT_EQ(g.sectors_per_track, 18);
  std::array<uint8_t, SECTOR_BYTES> sector{};
  EXPECT_EQ(machine->disk.disk(0)->read_sector(KEPT / 512 - 1, sector), DISK_OK);
  EXPECT_EQ(machine->disk.disk(0)->read_sector(KEPT / 512, sector), DISK_SECTOR_NOT_FOUND);
  EXPECT_EQ(machine->dos.allocation(1)->media_descriptor, 0xF0);
}

TEST_F(TrimmedDiskTest, WritesPastTheEndFailAndChangeNothing) {
  const auto disk = mount('A', cut(floppy().volume(), KEPT));
  const auto before = disk->bytes();
  // The clusters free for it lie past the end.
  EXPECT_EQ(dos_write("A:\\INSIDE.COM", OpenMode::replace, pattern_bytes(30'000, 5)), DosError::write_fault);
  EXPECT_EQ(disk->bytes(), before);
  EXPECT_EQ(dos_content("A:\\INSIDE.COM"), pattern_bytes(20'000, 1));
}

TEST_F(TrimmedDiskTest, AFloppyOfAnOddSizeIsTheOneItsBootSectorDescribes) {
  const struct {
    const char* what;
    FatFormat format;
    size_t size;
    DiskGeometry geometry;
  } cases[] = {
      {"a 1.44M floppy with bytes after it", floppy_format(1440), 1'474'560 + 1000, {80, 2, 18}},
      {"a 720K floppy cut inside its last track", floppy_format(720), 737'280 - 3000, {80, 2, 9}},
      {"a FAT12 disk of 1000 sectors, 10 to a track", {1000, 1, 112, 0xF9, 10, 2}, 500 * 1024, {50, 2, 10}},
      {"a FAT32 floppy cut short", fat32_floppy_format(), 300 * 1024, {80, 2, 18}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FatBuilder built(c.format);
    built.add_file("FIRST.COM", pattern_bytes(2000, 6));
    auto bytes = built.volume();
    bytes.resize(c.size);
    mount('B', bytes);
    EXPECT_EQ(dos_content("B:\\FIRST.COM"), pattern_bytes(2000, 6));
    const DiskGeometry g = machine->disk.disk(1)->geometry();
    EXPECT_EQ(g.cylinders, c.geometry.cylinders);
    EXPECT_EQ(g.heads, c.geometry.heads);
    EXPECT_EQ(g.sectors_per_track, c.geometry.sectors_per_track);
    EXPECT_EQ(machine->dos.allocation(2)->media_descriptor, c.format.media);
  }
}

// A hard-disk image cut inside a partition serves that partition's clusters
// before the cut, as a cut floppy does.
TEST_F(TrimmedDiskTest, ACutHardDiskServesWhatItHolds) {
  FatBuilder volume(hard_disk_format(12));
  volume.add_file("EARLY.COM", pattern_bytes(5000, 7));
  volume.add_file("BIG.BIN", pattern_bytes(6'000'000, 8));
  volume.add_file("LATE.COM", pattern_bytes(5000, 9));
  mount('C', cut(volume.disk(), 2 * 1024 * 1024));
  EXPECT_EQ(dos_content("C:\\EARLY.COM"), pattern_bytes(5000, 7));
  DosError error = DosError::none;
  EXPECT_TRUE(dos_content("C:\\LATE.COM", error).empty());
  EXPECT_EQ(error, DosError::read_fault);
}

}  // namespace
}  // namespace rs::test
