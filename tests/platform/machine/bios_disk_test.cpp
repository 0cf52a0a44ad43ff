#include "platform/bios_disk.h"

#include <gtest/gtest.h>

#include <vector>

#include "doubles/memory_disk.h"
#include "doubles/memory_original_keeper.h"
#include "doubles/memory_store.h"
#include "platform/machine/clean_hard_disk.h"
#include "platform/machine/store_disk.h"
#include "support/boot_infection.h"

namespace rs::test {
namespace {

constexpr DiskGeometry FLOPPY{80, 2, 18};

struct Call {
  uint16_t ax;
  uint16_t cx;
  uint16_t dx;
};

DiskRequest call(BiosDisk& bios, const Call& c, Sector& buffer) {
  DiskRequest request;
  request.ax = c.ax;
  request.cx = c.cx;
  request.dx = c.dx;
  bios.interrupt(request, buffer);
  return request;
}

class KeepsCopies : public SectorKeeper {
 public:
  bool keep(std::span<const uint8_t, SECTOR_BYTES> sector) override {
    kept.emplace_back(sector.begin(), sector.end());
    return true;
  }
  std::vector<std::vector<uint8_t>> kept;
};

TEST(BiosDiskTest, WritesOneSectorByCylinderHeadAndSector) {
  BiosDisk bios;
  auto owned = std::make_unique<MemoryDisk>(FLOPPY);
  MemoryDisk& disk = *owned;
  bios.attach(0, std::move(owned));
  Sector bytes{};
  bytes.fill(0x5A);
  const DiskRequest written = call(bios, {0x0301, 0x0102, 0x0100}, bytes);  // cylinder 1, head 1, sector 2
  EXPECT_FALSE(written.carry);
  EXPECT_EQ(written.ax, 0x0001);
  EXPECT_EQ(disk.sector(lba_of({1, 1, 2}, FLOPPY))[0], 0x5A);
  EXPECT_EQ(disk.sector(lba_of({1, 1, 2}, FLOPPY))[511], 0x5A);
  EXPECT_EQ(disk.sector(lba_of({1, 1, 1}, FLOPPY))[0], 0x00);
}

TEST(BiosDiskTest, AWriteThatCannotBeMadeSaysWhy) {
  BiosDisk bios;
  auto owned = std::make_unique<MemoryDisk>(FLOPPY);
  MemoryDisk& disk = *owned;
  bios.attach(0, std::move(owned));
  bios.attach(0x80, make_clean_hard_disk());
  Sector bytes{};
  struct Case {
    Call call;
    bool write_protected;
    uint8_t status;
  };
  for (const Case& c : {Case{{0x0301, 0x0001, 0x0000}, true, DISK_WRITE_PROTECTED},
                        Case{{0x0301, 0x0013, 0x0000}, false, DISK_SECTOR_NOT_FOUND},
                        Case{{0x0302, 0x0001, 0x0000}, false, DISK_BAD_COMMAND},
                        Case{{0x0301, 0x0001, 0x0001}, false, DISK_TIME_OUT},
                        Case{{0x0301, 0x0001, 0x0080}, false, DISK_WRITE_PROTECTED}}) {
    disk.set_write_protected(c.write_protected);
    const DiskRequest request = call(bios, c.call, bytes);
    EXPECT_TRUE(request.carry) << c.call.ax << " " << c.call.cx << " " << c.call.dx;
    EXPECT_EQ(request.ah(), c.status) << c.call.ax << " " << c.call.cx << " " << c.call.dx;
  }
}

TEST(BiosDiskTest, GivesTheDrivesLastCylinderHeadAndSector) {
  BiosDisk bios;
  bios.attach(0, std::make_unique<MemoryDisk>(FLOPPY));
  bios.attach(1, std::make_unique<MemoryDisk>(DiskGeometry{40, 2, 9}));
  bios.attach(0x80, std::make_unique<MemoryDisk>(DiskGeometry{1024, 16, 63}));
  Sector unused{};
  const DiskRequest floppy = call(bios, {0x0800, 0, 0x0001}, unused);
  EXPECT_FALSE(floppy.carry);
  EXPECT_EQ(floppy.cx, 0x2709);
  EXPECT_EQ(floppy.dx, 0x0102) << "head 1, two floppy drives";
  const DiskRequest hard = call(bios, {0x0800, 0, 0x0080}, unused);
  EXPECT_EQ(hard.cx, 0xFFFF) << "cylinder 1023: its two high bits in CL";
  EXPECT_EQ(hard.dx, 0x0F01);
  EXPECT_TRUE(call(bios, {0x0800, 0, 0x0081}, unused).carry);
}

TEST(StoreSectorDiskTest, WritesWhereItsStoreCanBeWritten) {
  auto store = std::make_shared<MemoryStore>(std::vector<uint8_t>(FLOPPY.total_sectors() * SECTOR_BYTES));
  StoreSectorDisk disk(store, FLOPPY);
  Sector bytes{};
  bytes.fill(0xA5);
  EXPECT_TRUE(disk.writable());
  EXPECT_EQ(disk.write_sector(2, bytes), DISK_OK);
  EXPECT_EQ(store->bytes()[2 * SECTOR_BYTES], 0xA5);
  EXPECT_EQ(store->bytes()[3 * SECTOR_BYTES - 1], 0xA5);
  EXPECT_EQ(store->bytes()[3 * SECTOR_BYTES], 0x00);
  EXPECT_EQ(disk.write_sector(FLOPPY.total_sectors(), bytes), DISK_SECTOR_NOT_FOUND);

  auto read_only = std::make_shared<MemoryStore>(std::vector<uint8_t>(FLOPPY.total_sectors() * SECTOR_BYTES), false);
  StoreSectorDisk protected_disk(read_only, FLOPPY);
  EXPECT_FALSE(protected_disk.writable());
  EXPECT_EQ(protected_disk.write_sector(2, bytes), DISK_WRITE_PROTECTED);
  EXPECT_EQ(read_only->bytes()[2 * SECTOR_BYTES], 0x00);
}

// An image file replaced under its name since it was opened.
class ReplacedStore : public MemoryStore {
 public:
  using MemoryStore::MemoryStore;
  bool still_in_place() const override { return false; }
};

TEST(StoreSectorDiskTest, AStoreNoLongerUnderItsNameIsNotWritten) {
  auto store = std::make_shared<ReplacedStore>(std::vector<uint8_t>(FLOPPY.total_sectors() * SECTOR_BYTES));
  StoreSectorDisk disk(store, FLOPPY);
  Sector bytes{};
  bytes.fill(0xA5);
  EXPECT_EQ(disk.write_sector(2, bytes), DISK_WRITE_FAULT);
  EXPECT_EQ(store->bytes()[2 * SECTOR_BYTES], 0x00);
}

TEST(StoreSectorDiskTest, AShortStoreTakesNoSectorPastItsEnd) {
  auto store = std::make_shared<MemoryStore>(std::vector<uint8_t>(10 * SECTOR_BYTES + 100));
  StoreSectorDisk disk(store, FLOPPY);
  const Sector bytes{};
  EXPECT_EQ(disk.write_sector(10, bytes), DISK_SECTOR_NOT_FOUND);
  EXPECT_EQ(store->size(), 10 * SECTOR_BYTES + 100);
}

TEST(BiosDiskTest, KeepsACopyOnlyWhereTheDiskCanBeWritten) {
  BiosDisk bios;
  auto keeper = std::make_shared<KeepsCopies>();
  const auto bytes = std::vector<uint8_t>(FLOPPY.total_sectors() * SECTOR_BYTES);
  bios.attach(0, std::make_unique<StoreSectorDisk>(std::make_shared<MemoryStore>(bytes), FLOPPY, keeper));
  bios.attach(1, std::make_unique<StoreSectorDisk>(std::make_shared<MemoryStore>(bytes, false), FLOPPY, keeper));
  bios.attach(2, std::make_unique<StoreSectorDisk>(std::make_shared<MemoryStore>(bytes), FLOPPY));
  bios.attach(0x80, make_clean_hard_disk());
  Sector sector{};
  sector.fill(0x42);
  EXPECT_EQ(bios.keep_copy(0, sector), SectorCopy::kept);
  ASSERT_EQ(keeper->kept.size(), 1u);
  EXPECT_EQ(keeper->kept[0], std::vector<uint8_t>(SECTOR_BYTES, 0x42));
  EXPECT_EQ(bios.keep_copy(1, sector), SectorCopy::disk_read_only);
  EXPECT_EQ(bios.keep_copy(2, sector), SectorCopy::not_kept) << "a disk with nowhere to keep copies";
  EXPECT_EQ(bios.keep_copy(0x80, sector), SectorCopy::disk_read_only) << "the synthesized hard disk";
  EXPECT_EQ(bios.keep_copy(0x81, sector), SectorCopy::disk_read_only) << "no disk";
  EXPECT_EQ(keeper->kept.size(), 1u);
}

// A disk that an image file stands behind gives its copies to the keeper of
// originals once the host set one; a disk of no file keeps its own.
TEST(BiosDiskTest, TheKeeperOfOriginalsTakesTheCopiesOfImages) {
  BiosDisk bios;
  auto own = std::make_shared<KeepsCopies>();
  const auto bytes = std::vector<uint8_t>(FLOPPY.total_sectors() * SECTOR_BYTES);
  bios.attach(0, std::make_unique<StoreSectorDisk>(std::make_shared<MemoryStore>(bytes), FLOPPY, own, "/d/a.img"));
  bios.attach(1, std::make_unique<StoreSectorDisk>(std::make_shared<MemoryStore>(bytes), FLOPPY, own));
  bios.attach(2, std::make_unique<StoreSectorDisk>(std::make_shared<MemoryStore>(bytes, false), FLOPPY, own, "/d/b.img"));
  MemoryOriginalKeeper originals;
  bios.set_original_keeper(&originals);
  Sector sector{};
  sector.fill(0x42);
  EXPECT_EQ(bios.keep_copy(0, sector), SectorCopy::kept);
  EXPECT_EQ(bios.keep_copy(1, sector), SectorCopy::kept);
  EXPECT_EQ(bios.keep_copy(2, sector), SectorCopy::disk_read_only);
  ASSERT_EQ(originals.sectors().size(), 1u);
  EXPECT_EQ(originals.sectors()[0][0], 0x42);
  EXPECT_EQ(own->kept.size(), 1u) << "the disk of no file";
  originals.set_refused(true);
  EXPECT_EQ(bios.keep_copy(0, sector), SectorCopy::not_kept);
  EXPECT_EQ(own->kept.size(), 1u) << "never the image's own keeper instead";
}

}  // namespace
}  // namespace rs::test
