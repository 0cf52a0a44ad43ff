#include <gtest/gtest.h>

#include "platform/fat/disk_mount.h"
#include "platform/fat/fat_layout.h"
#include "platform/machine/disk_geometry.h"
#include "platform/machine/partition_table.h"
#include "support/fat_builder.h"
#include "support/image_fixture.h"
#include "support/test_bytes.h"

namespace rs::test {
namespace {

using Sector = std::array<uint8_t, SECTOR_BYTES>;

class ImageBiosDiskTest : public ImageTest {
 protected:
  // INT 13h AH=02h for one sector; the status byte.
  uint8_t bios_read(uint8_t drive, uint32_t cylinder, uint32_t head, uint32_t sector, Sector& into) {
    DiskRequest request;
    request.ax = 0x0201;
    request.cx = static_cast<uint16_t>(((cylinder & 0xFF) << 8) | ((cylinder >> 2) & 0xC0) | sector);
    request.dx = static_cast<uint16_t>((head << 8) | drive);
    machine->disk.interrupt(request, into);
    EXPECT_EQ(request.carry, request.ah() != DISK_OK);
    return request.ah();
  }

  void expect_sector(const std::vector<uint8_t>& image, uint64_t lba, const Sector& sector) {
    ASSERT_LE((lba + 1) * SECTOR_BYTES, image.size());
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), image.begin() + static_cast<std::ptrdiff_t>(lba * 512)))
        << "sector " << lba;
  }

  // Mounts a disk, write-protected, with or without a file system; the note
  // it gives.
  std::string mount_any(char letter, const std::vector<uint8_t>& disk) {
    std::string note;
    EXPECT_TRUE(mount_disk_store(*machine, letter, std::make_shared<MemoryStore>(disk, false), note)) << note;
    return note;
  }
};

TEST_F(ImageBiosDiskTest, FloppyGeometryFollowsTheImageSize) {
  const struct {
    uint32_t kilobytes;
    DiskGeometry geometry;
    uint8_t media;
  } cases[] = {
      {360, {40, 2, 9}, 0xFD}, {720, {80, 2, 9}, 0xF9}, {1200, {80, 2, 15}, 0xF9},
      {1440, {80, 2, 18}, 0xF0}, {2880, {80, 2, 36}, 0xF0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kilobytes);
    const auto bytes = pattern_bytes(c.kilobytes * 1024, c.kilobytes);
    mount_any('B', bytes);
    ASSERT_NE(machine->disk.disk(1), nullptr);
    const DiskGeometry g = machine->disk.disk(1)->geometry();
    EXPECT_EQ(g.cylinders, c.geometry.cylinders);
    EXPECT_EQ(g.heads, c.geometry.heads);
    EXPECT_EQ(g.sectors_per_track, c.geometry.sectors_per_track);
    // A disk without a file system still answers with its kind of media.
    EXPECT_EQ(machine->dos.allocation(2)->media_descriptor, c.media);

    const uint32_t spt = g.sectors_per_track;
    const uint32_t last_cylinder = g.cylinders - 1u;
    Sector sector{};
    ASSERT_EQ(bios_read(1, 0, 0, 1, sector), DISK_OK);
    expect_sector(bytes, 0, sector);
    ASSERT_EQ(bios_read(1, 0, 1, 1, sector), DISK_OK);
    expect_sector(bytes, spt, sector);
    ASSERT_EQ(bios_read(1, 7, 1, 3, sector), DISK_OK);
    expect_sector(bytes, (7 * 2 + 1) * spt + 2, sector);
    ASSERT_EQ(bios_read(1, last_cylinder, 1, spt, sector), DISK_OK);
    expect_sector(bytes, g.total_sectors() - 1, sector);

    EXPECT_EQ(bios_read(1, g.cylinders, 0, 1, sector), DISK_SECTOR_NOT_FOUND);
    EXPECT_EQ(bios_read(1, 0, 0, spt + 1, sector), DISK_SECTOR_NOT_FOUND);
    EXPECT_EQ(machine->disk.disk(1)->read_sector(g.total_sectors(), sector), DISK_SECTOR_NOT_FOUND);
  }
}

Sector partition_sector(std::initializer_list<std::vector<uint8_t>> entries, bool signed_off = true) {
  Sector sector{};
  size_t at = PARTITION_TABLE_OFFSET;
  for (const auto& entry : entries) {
    std::copy(entry.begin(), entry.end(), sector.begin() + static_cast<std::ptrdiff_t>(at));
    at += PARTITION_ENTRY_BYTES;
  }
  if (signed_off) {
    sector[510] = 0x55;
    sector[511] = 0xAA;
  }
  return sector;
}

// An entry whose stored count is another than its addresses say.
std::vector<uint8_t> with_count(std::vector<uint8_t> entry, uint32_t count) {
  for (int i = 0; i < 4; ++i) entry[12 + i] = static_cast<uint8_t>(count >> (8 * i));
  return entry;
}

// An entry whose end lies beyond what an address can name, as partition tools
// store it: cylinder 1023, the last head, the last sector.
std::vector<uint8_t> clipped_end(std::vector<uint8_t> entry) {
  entry[5] = 0xFE;
  entry[6] = 0xFF;
  entry[7] = 0xFF;
  return entry;
}

TEST(HardDiskGeometryTest, HeadsAndSectorsComeFromConsistentPartitionEnds) {
  constexpr uint64_t MB = 1024 * 1024;
  constexpr uint64_t GB = 1024 * MB;
  const std::vector<uint8_t> none(16, 0);
  const auto four_by_32 = partition_entry(0x80, 6, 32, 16384 - 32, 4, 32);  // ends on cylinder 128
  const struct {
    const char* what;
    Sector sector;
    uint64_t bytes;
    DiskGeometry expected;
  } cases[] = {
      {"4 heads, 32 sectors", partition_sector({four_by_32}), 8 * MB, {128, 4, 32}},
      {"255 heads, 63 sectors", partition_sector({partition_entry(0, 6, 63, 12 * 16065 - 63, 255, 63)}), 100 * MB,
       {13, 255, 63}},
      {"second entry", partition_sector({none, partition_entry(0, 1, 32, 10 * 256 - 32, 8, 32)}), 8 * MB,
       {64, 8, 32}},
      {"end clipped at cylinder 1023", partition_sector({clipped_end(partition_entry(0, 0x0E, 63, 18874305, 255, 63))}),
       9 * GB, {1024, 255, 63}},
      {"no partitions", partition_sector({}), 8 * MB, {17, 16, 63}},
      {"no 55AA", partition_sector({four_by_32}, false), 8 * MB, {17, 16, 63}},
      {"count disagrees with the end", partition_sector({with_count(four_by_32, 16384 - 33)}), 8 * MB, {17, 16, 63}},
      {"end not on a cylinder", partition_sector({partition_entry(0, 6, 32, 1000, 4, 32)}), 8 * MB, {17, 16, 63}},
      {"partition beyond the image", partition_sector({four_by_32}), 4 * MB, {9, 16, 63}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DiskGeometry g = hard_disk_geometry(c.sector, c.bytes);
    EXPECT_EQ(g.cylinders, c.expected.cylinders);
    EXPECT_EQ(g.heads, c.expected.heads);
    EXPECT_EQ(g.sectors_per_track, c.expected.sectors_per_track);
  }
}

TEST_F(ImageBiosDiskTest, HardDiskSectorsAreReadByTheirAddress) {
  // 4 heads of 32 sectors, 80 whole cylinders and a piece of one more.
  auto bytes = pattern_bytes((80 * 128 + 3) * 512 + 100, 7);
  const auto mbr = partition_sector({partition_entry(0x80, 0x83, 32, 80 * 128 - 32, 4, 32)});
  std::copy(mbr.begin(), mbr.end(), bytes.begin());
  const std::string note = mount_any('C', bytes);
  EXPECT_NE(note.find("no FAT partition"), std::string::npos) << note;
  const DiskGeometry g = machine->disk.disk(0x80)->geometry();
  EXPECT_EQ(g.cylinders, 81);
  EXPECT_EQ(g.heads, 4);
  EXPECT_EQ(g.sectors_per_track, 32);
  EXPECT_EQ(machine->dos.allocation(3)->media_descriptor, 0xF8);

  Sector sector{};
  ASSERT_EQ(bios_read(0x80, 0, 0, 1, sector), DISK_OK);
  expect_sector(bytes, 0, sector);
  ASSERT_EQ(bios_read(0x80, 0, 1, 1, sector), DISK_OK);  // where the partition starts
  expect_sector(bytes, 32, sector);
  ASSERT_EQ(bios_read(0x80, 79, 3, 32, sector), DISK_OK);
  expect_sector(bytes, 80 * 128 - 1, sector);
  ASSERT_EQ(bios_read(0x80, 80, 0, 3, sector), DISK_OK);  // the last whole sector
  expect_sector(bytes, 80 * 128 + 2, sector);
  EXPECT_EQ(bios_read(0x80, 80, 0, 4, sector), DISK_SECTOR_NOT_FOUND);  // half a sector
  EXPECT_EQ(bios_read(0x80, 80, 3, 32, sector), DISK_SECTOR_NOT_FOUND);
  EXPECT_EQ(bios_read(0x80, 81, 0, 1, sector), DISK_SECTOR_NOT_FOUND);
  EXPECT_EQ(bios_read(0x81, 0, 0, 1, sector), DISK_TIME_OUT);
}

TEST_F(ImageBiosDiskTest, FatPartitionServesTheDriveAndItsBootSector) {
  FatBuilder volume(hard_disk_format(12, 32, 4, 32));
  volume.add_file("HELLO.COM", pattern_bytes(77, 1));
  const auto disk = volume.disk();
  mount('D', disk);
  const DiskGeometry g = machine->disk.disk(0x80)->geometry();
  EXPECT_EQ(g.heads, 4);
  EXPECT_EQ(g.sectors_per_track, 32);
  EXPECT_EQ(machine->dos.allocation(4)->media_descriptor, 0xF8);
  EXPECT_EQ(dos_content("D:\\HELLO.COM"), pattern_bytes(77, 1));
  Sector sector{};
  ASSERT_EQ(bios_read(0x80, 0, 1, 1, sector), DISK_OK);
  expect_sector(disk, 32, sector);
}

TEST_F(ImageBiosDiskTest, DamagedHardDisksKeepTheirBiosDiskAndSayWhyTheFilesAreOutOfReach) {
  const auto bytes = FatBuilder(hard_disk_format(12)).disk();
  const auto patched = [&](size_t at, std::vector<uint8_t> patch, size_t keep) {
    auto image = std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
    std::copy(patch.begin(), patch.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> image;
    std::string note;
  } cases[] = {
      {"partition starts beyond the image", patched(0x1BE + 8, {0x00, 0x00, 0x01, 0x00}, bytes.size()),
       "would start beyond the end of the image"},
      {"partition type not FAT", patched(0x1BE + 4, {0x83}, bytes.size()), "no FAT partition"},
      {"image cut inside the FAT's first sector", patched(0, {}, (63 + 1) * 512 + 100), "the FAT cannot be read"},
      {"partition smaller than its file system", patched(0x1BE + 12, {0x00, 0x10, 0x00, 0x00}, bytes.size()),
       "the disk holds 2097152"},
      {"partition starts on the partition sector", patched(0x1BE + 8, {0, 0, 0, 0}, bytes.size()),
       "starts on the partition sector"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    machine->disk.attach(0x80, nullptr);
    std::string note;
    ASSERT_TRUE(mount_disk_store(*machine, 'E', std::make_shared<MemoryStore>(c.image), note));
    EXPECT_NE(note.find(c.note), std::string::npos) << note;
    EXPECT_EQ(note.find('\n'), std::string::npos);
    Sector sector{};
    ASSERT_EQ(bios_read(0x80, 0, 0, 1, sector), DISK_OK);
    expect_sector(c.image, 0, sector);
    critical_errors.clear();
    EXPECT_TRUE(dos_listing("E:\\*.*").empty());
    EXPECT_EQ(critical_errors, std::vector<uint8_t>{12});
  }
}

TEST_F(ImageBiosDiskTest, HardDiskImageWithoutPartitionsIsOneFileSystem) {
  FatBuilder disk({.total_sectors = 32768, .sectors_per_cluster = 4, .root_entries = 512, .media = 0xF8,
                   .sectors_per_track = 63, .heads = 16});
  ASSERT_TRUE(disk.fat16());
  disk.add_file("WHOLE.TXT", pattern_bytes(5, 1));
  mount('C', disk.disk());
  EXPECT_EQ(dos_content("C:\\WHOLE.TXT"), pattern_bytes(5, 1));
  EXPECT_EQ(machine->disk.disk(0x80)->geometry().heads, 16);
}

TEST_F(ImageBiosDiskTest, CleanHardDiskLooksLikeAFormattedOne) {
  machine->disk.attach(0x80, nullptr);
  attach_clean_hard_disk(*machine);
  SectorDisk* clean = machine->disk.disk(0x80);
  ASSERT_NE(clean, nullptr);
  Sector mbr{};
  ASSERT_EQ(bios_read(0x80, 0, 0, 1, mbr), DISK_OK);
  const auto entries = partition_entries(mbr);
  ASSERT_TRUE(entries);
  EXPECT_EQ((*entries)[0].boot_flag, 0x80);
  EXPECT_EQ((*entries)[0].type, 0x04);
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE((*entries)[i].used());
  const PartitionEntry active = (*entries)[0];

  Sector boot{};
  ASSERT_EQ(bios_read(0x80, active.first.cylinder, active.first.head, active.first.sector, boot), DISK_OK);
  EXPECT_EQ(boot[510], 0x55);
  EXPECT_EQ(boot[511], 0xAA);
  std::string reason;
  const auto layout = read_fat_layout(boot, static_cast<uint64_t>(active.sector_count) * SECTOR_BYTES, reason);
  ASSERT_TRUE(layout) << reason;
  EXPECT_TRUE(layout->fat16);
  EXPECT_EQ(layout->media, 0xF8);
  EXPECT_EQ(layout->total_sectors, active.sector_count);
  const DiskGeometry g = clean->geometry();
  EXPECT_EQ(boot[0x18], g.sectors_per_track);
  EXPECT_EQ(boot[0x1A], g.heads);
  EXPECT_EQ(hard_disk_geometry(mbr, static_cast<uint64_t>(g.total_sectors()) * SECTOR_BYTES).heads, g.heads);

  Sector fat{};
  ASSERT_EQ(clean->read_sector(active.first_sector + 1, fat), DISK_OK);
  EXPECT_EQ(std::vector<uint8_t>(fat.begin(), fat.begin() + 4), (std::vector<uint8_t>{0xF8, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(clean->read_sector(g.total_sectors(), fat), DISK_SECTOR_NOT_FOUND);
}

TEST_F(ImageBiosDiskTest, FirstHardDiskImageIsTheFirstHardDisk) {
  attach_clean_hard_disk(*machine);
  const auto first = FatBuilder(hard_disk_format(12)).disk();
  const auto second = FatBuilder(hard_disk_format(12, 63, 4, 32)).disk();
  mount('D', first);
  mount('E', second);
  attach_clean_hard_disk(*machine);
  EXPECT_EQ(machine->disk.disk(0x80)->geometry().heads, 16);
  Sector sector{};
  ASSERT_EQ(bios_read(0x80, 0, 0, 1, sector), DISK_OK);
  expect_sector(first, 0, sector);
}

}  // namespace
}  // namespace rs::test
