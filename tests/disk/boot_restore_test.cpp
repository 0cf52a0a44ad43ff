#include "disk/boot_restore.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/options.h"
#include "disk/boot_viruses.h"
#include "disk/disk_fixture.h"
#include "report/tallies.h"
#include "support/boot_infection.h"
#include "support/case_name.h"
#include "ui/screen.h"

namespace rs::test {
namespace {

constexpr DiskGeometry FLOPPY_360K{40, 2, 9};
constexpr DiskGeometry FLOPPY_2880K{80, 2, 36};
constexpr DiskGeometry HARD_DISK{64, 16, 63};
constexpr uint32_t ACTIVE_START = 63;

// The place each row gives, worked out by hand from the bytes a case sets in
// the two sector buffers: sectors a track at 18h and heads at 1Ah of the boot
// sector, both signed bytes, and the hidden sectors' low byte at 1Ch.
struct PlaceCase {
  const char* name;
  int index;
  std::function<void(Sector& boot, Sector& partition, BootSectorAddress& address)> set;
  bool in_partition_sector;
  std::optional<CleanCopyPlace> place;
};

void geometry(Sector& boot, uint8_t per_track, uint8_t heads, uint8_t hidden = 0) {
  boot[0x18] = per_track;
  boot[0x1A] = heads;
  boot[0x1C] = hidden;
}

void word(Sector& sector, size_t offset, uint16_t value) {
  sector[offset] = static_cast<uint8_t>(value);
  sector[offset + 1] = static_cast<uint8_t>(value >> 8);
}

class CleanCopyPlaceTest : public DiskTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(CleanCopyPlaceTest, IsWorkedOutFromTheRow) {
  const PlaceCase& c = GetParam();
  DiskState& disk = disk_state();
  disk.boot_address = {0x0001, 0x0000};
  c.set(disk.boot_buffer, disk.partition_buffer, disk.boot_address);
  const uint8_t* found = c.in_partition_sector ? disk.partition_buffer.data() : disk.boot_buffer.data();
  EXPECT_EQ(clean_copy_place(c.index, found), c.place);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CleanCopyPlaceTest,
    ::testing::Values(
        // L = 0010h + 0 + 1 = 17 on 9 sectors, 2 heads: track 1, sector 9.
        PlaceCase{"Row0", 0, [](Sector& b, Sector&, BootSectorAddress&) { geometry(b, 9, 2), word(b, 0x1F9, 0x10); },
                  false, CleanCopyPlace{0x0009, 1}},
        // 1Ch is FFh, -1: L = 0012h - 1 + 1 = 18, cylinder 1, head 0, sector 1.
        PlaceCase{"Row0HiddenByteIsSigned", 0,
                  [](Sector& b, Sector&, BootSectorAddress&) { geometry(b, 9, 2, 0xFF), word(b, 0x1F9, 0x12); },
                  false, CleanCopyPlace{0x0101, 0}},
        // FFFFh + 0 + 1 wraps to 0 in sixteen bits.
        PlaceCase{"Row0WordWrapsAtSixteenBits", 0,
                  [](Sector& b, Sector&, BootSectorAddress&) { geometry(b, 18, 2), word(b, 0x1F9, 0xFFFF); }, false,
                  CleanCopyPlace{0x0001, 0}},
        // L = 9217 on 18 sectors, 2 heads: cylinder 256, whose bit 8 goes to CL bit 6.
        PlaceCase{"Row0CylinderPast255", 0,
                  [](Sector& b, Sector&, BootSectorAddress&) { geometry(b, 18, 2), word(b, 0x1F9, 0x2400); }, false,
                  CleanCopyPlace{0x0042, 0}},
        // The partition's boot sector: 63 hidden sectors, L = 5 + 63 + 1 = 69.
        PlaceCase{"Row0OnAHardDisk", 0,
                  [](Sector& b, Sector&, BootSectorAddress& a) {
                    geometry(b, 63, 16, 63), word(b, 0x1F9, 5);
                    a = {0x0101, 0x0180};
                  },
                  false, CleanCopyPlace{0x0007, 1}},
        // Sectors a track 80h is -128, the divisor FF80h: L = 6 stays on track 0.
        PlaceCase{"Row0SectorsATrackIsSigned", 0,
                  [](Sector& b, Sector&, BootSectorAddress&) { geometry(b, 0x80, 2), word(b, 0x1F9, 5); }, false,
                  CleanCopyPlace{0x0007, 0}},
        // Heads FEh is -2, the divisor FFFEh: L = 257 is track 28, which is head 28.
        PlaceCase{"Row0HeadsIsSigned", 0,
                  [](Sector& b, Sector&, BootSectorAddress&) { geometry(b, 9, 0xFE), word(b, 0x1F9, 0x100); }, false,
                  CleanCopyPlace{0x0006, 28}},
        PlaceCase{"Row0WithoutSectorsATrackHasNoPlace", 0,
                  [](Sector& b, Sector&, BootSectorAddress&) { geometry(b, 0, 2), word(b, 0x1F9, 5); }, false,
                  std::nullopt},
        PlaceCase{"Row0WithoutHeadsHasNoPlace", 0,
                  [](Sector& b, Sector&, BootSectorAddress&) { geometry(b, 9, 0), word(b, 0x1F9, 5); }, false,
                  std::nullopt},
        PlaceCase{"Row1FromTheBootSector", 1,
                  [](Sector& b, Sector&, BootSectorAddress&) { b[6] = 1, word(b, 7, 0x4F0E); }, false,
                  CleanCopyPlace{0x4F0E, 1}},
        PlaceCase{"Row1FromThePartitionSector", 1,
                  [](Sector& b, Sector& p, BootSectorAddress& a) {
                    b[6] = 1, word(b, 7, 0x4F0E);
                    p[6] = 0, word(p, 7, 0x000B);
                    a = {0x0101, 0x0180};
                  },
                  true, CleanCopyPlace{0x000B, 0}},
        // The word at 1F9h is row 0's and plays no part.
        PlaceCase{"Row2", 2,
                  [](Sector& b, Sector&, BootSectorAddress&) {
                    geometry(b, 9, 2), word(b, 0x1F7, 0x10), word(b, 0x1F9, 0x30);
                  },
                  false, CleanCopyPlace{0x0009, 1}},
        PlaceCase{"Row3OnAFloppy", 3, [](Sector&, Sector&, BootSectorAddress&) {}, false, CleanCopyPlace{0x0003, 1}},
        PlaceCase{"Row3OnTheSecondFloppy", 3, [](Sector&, Sector&, BootSectorAddress& a) { a = {0x0001, 0x0001}; },
                  false, CleanCopyPlace{0x0003, 1}},
        PlaceCase{"Row3OnAHardDisk", 3, [](Sector&, Sector&, BootSectorAddress& a) { a = {0x0001, 0x0080}; }, true,
                  CleanCopyPlace{0x0007, 0}},
        PlaceCase{"Row4", 4, [](Sector&, Sector&, BootSectorAddress&) {}, false, CleanCopyPlace{0x2708, 0}},
        PlaceCase{"Row4OnAHardDisk", 4, [](Sector&, Sector&, BootSectorAddress& a) { a = {0x0101, 0x0180}; }, false,
                  CleanCopyPlace{0x2708, 0}},
        PlaceCase{"Row5", 5, [](Sector&, Sector&, BootSectorAddress&) {}, false, CleanCopyPlace{0x2821, 0}},
        // L = 0020h = 32 with no further term, though 1Ch holds 3Fh.
        PlaceCase{"Row6", 6,
                  [](Sector& b, Sector&, BootSectorAddress&) { geometry(b, 9, 2, 0x3F), word(b, 0x40, 0x20); }, false,
                  CleanCopyPlace{0x0106, 1}}),
    CaseName());

// This captures a particularity of row 6: working out its place writes the
// sector number into byte 140h and the head into byte 13Fh of boot_buffer.
TEST_F(DiskTest, Row6NotesItsPlaceInTheBootBuffer) {
  Sector& boot = disk_state().boot_buffer;
  geometry(boot, 9, 2);
  word(boot, 0x40, 0x20);
  ASSERT_TRUE(clean_copy_place(6, boot.data()));
  EXPECT_EQ(boot[0x140], 6);
  EXPECT_EQ(boot[0x13F], 1);
}

// A copy that the checks refuse, made from a plausible one.
struct CheckCase {
  const char* name;
  bool partition_sector;
  std::function<void(Sector&)> change;
  CleanCopyCheck check;
};

constexpr uint32_t DISK_SECTORS = 2880;

Sector plausible_copy(bool partition_sector) {
  if (!partition_sector) return floppy_boot_sector({80, 2, 18});
  Sector sector{};
  sector[0] = 0xFA;
  sector[446] = 0x80;
  word(sector, 446 + 8, 63);
  word(sector, 446 + 12, 1000);
  sector[446 + 16 + 4] = 0x05;
  word(sector, 446 + 16 + 8, 1100);
  word(sector, 446 + 16 + 12, 100);
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return sector;
}

class CleanCopyCheckTest : public DiskTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CleanCopyCheckTest, Says) {
  const CheckCase& c = GetParam();
  Sector copy = plausible_copy(c.partition_sector);
  c.change(copy);
  EXPECT_EQ(clean_copy_check(copy, c.partition_sector, DISK_SECTORS), c.check);
}

using Check = CleanCopyCheck;
constexpr bool BOOT = false;
constexpr bool PARTITION = true;

INSTANTIATE_TEST_SUITE_P(
    Copies, CleanCopyCheckTest,
    ::testing::Values(
        CheckCase{"ABootSector", BOOT, [](Sector&) {}, Check::plausible},
        CheckCase{"APartitionSector", PARTITION, [](Sector&) {}, Check::plausible},
        CheckCase{"Zeros", BOOT, [](Sector& s) { s.fill(0); }, Check::blank},
        CheckCase{"FormatFiller", PARTITION, [](Sector& s) { s.fill(0xF6); }, Check::blank},
        CheckCase{"NoBootMark", BOOT, [](Sector& s) { s[511] = 0x55; }, Check::no_boot_mark},
        CheckCase{"ABootVirus", BOOT,
                  [](Sector& s) { std::ranges::copy(boot_virus_table[5].signature, s.begin() + 87); },
                  Check::boot_virus},
        CheckCase{"ABootVirusInAPartitionSector", PARTITION,
                  [](Sector& s) { std::ranges::copy(boot_virus_table[3].signature, s.begin() + 199); },
                  Check::boot_virus},
        CheckCase{"TwoActiveEntries", PARTITION, [](Sector& s) { s[446 + 16] = 0x80; }, Check::two_active},
        CheckCase{"AnEntryPastTheDisk", PARTITION, [](Sector& s) { word(s, 446 + 16 + 8, DISK_SECTORS); },
                  Check::entry_outside},
        CheckCase{"AnEntryThatEndsWithTheDisk", PARTITION,
                  [](Sector& s) { word(s, 446 + 16 + 8, DISK_SECTORS - 1), word(s, 446 + 16 + 12, 1); },
                  Check::plausible},
        CheckCase{"AnEntryOneSectorTooLong", PARTITION,
                  [](Sector& s) { word(s, 446 + 16 + 8, DISK_SECTORS - 1), word(s, 446 + 16 + 12, 2); },
                  Check::entry_outside},
        CheckCase{"SectorsOf1024Bytes", BOOT, [](Sector& s) { word(s, 0x0B, 1024); }, Check::bytes_per_sector},
        CheckCase{"ThreeSectorsACluster", BOOT, [](Sector& s) { s[0x0D] = 3; }, Check::cluster_size},
        CheckCase{"NoSectorsACluster", BOOT, [](Sector& s) { s[0x0D] = 0; }, Check::cluster_size},
        CheckCase{"128SectorsACluster", BOOT, [](Sector& s) { s[0x0D] = 128; }, Check::plausible},
        CheckCase{"NoReservedSector", BOOT, [](Sector& s) { word(s, 0x0E, 0); }, Check::no_reserved},
        CheckCase{"OneFat", BOOT, [](Sector& s) { s[0x10] = 1; }, Check::plausible},
        CheckCase{"ThreeFats", BOOT, [](Sector& s) { s[0x10] = 3; }, Check::fat_count},
        CheckCase{"NoFat", BOOT, [](Sector& s) { s[0x10] = 0; }, Check::fat_count},
        CheckCase{"MoreSectorsThanTheDisk", BOOT, [](Sector& s) { word(s, 0x13, DISK_SECTORS + 1); },
                  Check::total_outside},
        CheckCase{"NoSectors", BOOT, [](Sector& s) { word(s, 0x13, 0); }, Check::total_outside},
        CheckCase{"TheLargeCountWhereTheSmallIsZero", BOOT,
                  [](Sector& s) { word(s, 0x13, 0), word(s, 0x20, DISK_SECTORS); }, Check::plausible},
        CheckCase{"ALargeCountPastTheDisk", BOOT,
                  [](Sector& s) { word(s, 0x13, 0), word(s, 0x20, 0), word(s, 0x22, 1); }, Check::total_outside}),
    CaseName());

void put(MemoryDisk& disk, uint32_t lba, const Sector& bytes) { std::ranges::copy(bytes, disk.sector(lba).begin()); }

Sector at(MemoryDisk& disk, uint32_t lba) {
  Sector bytes{};
  std::ranges::copy(disk.sector(lba), bytes.begin());
  return bytes;
}

// Restores on disks in memory: the infected sector in the place a pass reads,
// the clean one where the row's virus keeps it.
class BootRestoreTest : public DiskTest {
 protected:
  void SetUp() override {
    reset_hits();
    window_open(15, 3, 51, 20, "", ' ', 3, 15, 3, 0, 3, 14, 4);
    scan_options().repair = true;
    scan_options().to_printer = true;
  }

  MemoryDisk& floppy(const DiskGeometry& g) {
    machine->dos.mount('A', std::make_unique<MemoryDrive>(0xF0));
    auto disk = std::make_unique<MemoryDisk>(g);
    MemoryDisk& kept = *disk;
    machine->disk.attach(0, std::move(disk));
    return kept;
  }

  // A floppy of this geometry with row `row`'s virus, its clean copy in the
  // place the row gives (the last sector, where the row notes its place).
  MemoryDisk& infected_floppy(int row, const DiskGeometry& g) {
    MemoryDisk& disk = floppy(g);
    clean = floppy_boot_sector(g);
    copy_at = clean_copy_lba(row, g, false, g.total_sectors() - 1);
    infected = infected_sector(clean, row, g, g.total_sectors() - 1, clean);
    put(disk, 0, infected);
    put(disk, copy_at, clean);
    return disk;
  }

  // A hard disk whose partition sector names an active partition at sector 63.
  MemoryDisk& hard_disk() {
    auto disk = std::make_unique<MemoryDisk>(HARD_DISK);
    MemoryDisk& kept = *disk;
    machine->disk.attach(0x80, std::move(disk));
    partition = plausible_copy(true);
    word(partition, 446 + 12, static_cast<uint16_t>(HARD_DISK.total_sectors() - ACTIVE_START));
    partition[446 + 1] = 1;  // head 1, cylinder 0, sector 1
    partition[446 + 2] = 1;
    boot = floppy_boot_sector(HARD_DISK);
    boot[0x1C] = ACTIVE_START;
    word(boot, 0x13, 0);
    word(boot, 0x20, static_cast<uint16_t>(HARD_DISK.total_sectors() - ACTIVE_START));
    put(kept, 0, partition);
    put(kept, ACTIVE_START, boot);
    return kept;
  }

  void scan(char letter) {
    ASSERT_EQ(choose_drive(letter, ':'), letter);
    scan_boot_sector(letter);
  }

  // The result lines as the printer got them: the window cuts them.
  bool printed(std::string_view text) const { return printer.text().find(text) != std::string::npos; }

  Sector clean{};
  Sector infected{};
  Sector partition{};
  Sector boot{};
  uint32_t copy_at = 0;
};

struct FloppyRow {
  const char* name;
  int row;
  DiskGeometry geometry;
};

class FloppyRestoreTest : public BootRestoreTest, public ::testing::WithParamInterface<FloppyRow> {};

TEST_P(FloppyRestoreTest, PutsTheCleanSectorBackAndKeepsTheInfectedOne) {
  const FloppyRow& c = GetParam();
  MemoryDisk& disk = infected_floppy(c.row, c.geometry);
  scan('A');
  EXPECT_EQ(at(disk, 0), clean);
  ASSERT_EQ(disk.copies().size(), 1u);
  EXPECT_EQ(disk.copies()[0], infected);
  EXPECT_EQ(at(disk, copy_at), clean) << "the virus's copy stays where it is";
  EXPECT_EQ(scan_tallies().boot_infections, 1);
  EXPECT_EQ(scan_tallies().boot_restores, 1);
  EXPECT_TRUE(printed("boot sector restored from the copy the virus kept"));
}

INSTANTIATE_TEST_SUITE_P(Rows, FloppyRestoreTest,
                         ::testing::Values(FloppyRow{"Row0", 0, FLOPPY_360K}, FloppyRow{"Row1", 1, FLOPPY_1440K},
                                           FloppyRow{"Row2", 2, FLOPPY_360K}, FloppyRow{"Row3", 3, FLOPPY_360K},
                                           FloppyRow{"Row3Of1440K", 3, FLOPPY_1440K},
                                           FloppyRow{"Row4", 4, FLOPPY_360K}, FloppyRow{"Row5", 5, FLOPPY_2880K},
                                           FloppyRow{"Row6", 6, FLOPPY_1440K}),
                         CaseName());

TEST_F(BootRestoreTest, Row6WritesTheCopyReadFromTheDiskNotTheNotedBuffer) {
  MemoryDisk& disk = infected_floppy(6, FLOPPY_1440K);
  scan('A');
  EXPECT_EQ(at(disk, 0), clean);
  EXPECT_EQ(disk.copies().at(0), infected) << "the copy kept is the sector as it was read";
}

TEST_F(BootRestoreTest, APartitionSectorAndItsBootSectorAreRestoredInOnePass) {
  MemoryDisk& disk = hard_disk();
  const Sector clean_partition = partition;
  const Sector clean_boot = boot;
  put(disk, 0, infected_sector(partition, 3, HARD_DISK, 0, boot));
  put(disk, lba_of({0, 0, 7}, HARD_DISK), clean_partition);
  const uint32_t boot_copy_at = HARD_DISK.total_sectors() - 1;
  put(disk, ACTIVE_START, infected_sector(boot, 0, HARD_DISK, boot_copy_at, boot));
  put(disk, boot_copy_at, clean_boot);
  scan('C');
  EXPECT_EQ(at(disk, 0), clean_partition);
  EXPECT_EQ(at(disk, ACTIVE_START), clean_boot);
  EXPECT_EQ(disk.copies().size(), 2u);
  EXPECT_EQ(scan_tallies().boot_infections, 2);
  EXPECT_EQ(scan_tallies().boot_restores, 2);
  EXPECT_EQ(scan_tallies().hits[FIRST_BOOT_HIT + 3].count, 1);
  EXPECT_EQ(scan_tallies().hits[FIRST_BOOT_HIT + 0].count, 1);
}

TEST_F(BootRestoreTest, ACleanPartitionSectorNamesTheBootSectorToTestNext) {
  MemoryDisk& disk = hard_disk();
  const Sector clean_partition = partition;
  Sector no_active = partition;
  no_active[446] = 0;
  put(disk, 0, infected_sector(no_active, 5, HARD_DISK, 0, boot));
  put(disk, lba_of({40, 0, 33}, HARD_DISK), clean_partition);
  put(disk, ACTIVE_START, infected_sector(boot, 4, HARD_DISK, 0, boot));
  put(disk, lba_of({39, 0, 8}, HARD_DISK), boot);
  scan('C');
  EXPECT_EQ(at(disk, 0), clean_partition);
  EXPECT_EQ(scan_tallies().hits[FIRST_BOOT_HIT + 4].count, 1) << "found in the boot sector the clean table names";
  EXPECT_EQ(scan_tallies().boot_restores, 2);
}

struct Refusal {
  const char* name;
  std::function<void(MemoryDisk&, uint32_t copy_at)> change;
  const char* says;
};

class RefusedRestoreTest : public BootRestoreTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedRestoreTest, LeavesTheDiskAsItWas) {
  const Refusal& c = GetParam();
  MemoryDisk& disk = infected_floppy(0, FLOPPY_1440K);
  c.change(disk, copy_at);
  std::vector<Sector> before;
  for (uint32_t lba = 0; lba < FLOPPY_1440K.total_sectors(); ++lba) before.push_back(at(disk, lba));
  scan('A');
  for (uint32_t lba = 0; lba < FLOPPY_1440K.total_sectors(); ++lba) ASSERT_EQ(at(disk, lba), before[lba]) << lba;
  EXPECT_TRUE(disk.copies().empty());
  EXPECT_EQ(scan_tallies().boot_infections, 1);
  EXPECT_EQ(scan_tallies().boot_restores, 0);
  EXPECT_TRUE(printed(c.says)) << printer.text();
}

INSTANTIATE_TEST_SUITE_P(
    Disks, RefusedRestoreTest,
    ::testing::Values(
        Refusal{"NoCopy", [](MemoryDisk& d, uint32_t at) { put(d, at, Sector{}); },
                "no clean copy where the virus keeps it"},
        Refusal{"ACopyThatIsNoBootSector", [](MemoryDisk& d, uint32_t at) { d.sector(at)[0x0C] = 0; },
                "the copy the virus kept is not plausible"},
        Refusal{"ACopyOfAnotherDisk",
                [](MemoryDisk& d, uint32_t at) { put(d, at, floppy_boot_sector(FLOPPY_2880K)); },
                "the copy the virus kept is not plausible"},
        Refusal{"WriteProtected", [](MemoryDisk& d, uint32_t) { d.set_write_protected(true); },
                "the disk cannot be written"},
        Refusal{"NowhereToKeepTheInfectedSector", [](MemoryDisk& d, uint32_t) { d.set_copies_refused(true); },
                "the infected sector could not be saved"}),
    CaseName());

// Row 5 keeps its copy at cylinder 40, sector 33, which a 1.44 MB floppy
// does not have: the read fails and the user is asked, as for any read.
TEST_F(BootRestoreTest, APlaceOffTheDiskIsAReadErrorAndNoCopy) {
  MemoryDisk& disk = floppy(FLOPPY_1440K);
  put(disk, 0, infected_sector(floppy_boot_sector(FLOPPY_1440K), 5, FLOPPY_1440K, 0, boot));
  type("i");
  scan('A');
  EXPECT_EQ(prompts_seen(), 1);
  EXPECT_TRUE(printed("no clean copy where the virus keeps it"));
  EXPECT_TRUE(disk.copies().empty());
}

// An error of the class that switches floppies reads the other drive; the
// sector found there is not this disk's copy.
TEST_F(BootRestoreTest, ACopyReadFromTheOtherDriveIsNoCopy) {
  MemoryDisk& disk = infected_floppy(4, FLOPPY_360K);
  machine->dos.mount('B', std::make_unique<MemoryDrive>(0xF0));
  auto other = std::make_unique<MemoryDisk>(FLOPPY_360K);
  put(*other, copy_at, clean);
  machine->disk.attach(1, std::move(other));
  ASSERT_EQ(choose_drive('A', ':'), 'A');
  ASSERT_EQ(check_boot_sector('A'), 1);
  disk.fail_next_reads({0x61});
  EXPECT_EQ(restore_boot_sector(), 'A');
  EXPECT_EQ(at(disk, 0), infected);
  EXPECT_TRUE(disk.copies().empty());
  EXPECT_TRUE(printed("no clean copy where the virus keeps it")) << printer.text();
}

TEST_F(BootRestoreTest, WithoutSwitchRNothingIsRestored) {
  scan_options().repair = false;
  MemoryDisk& disk = infected_floppy(2, FLOPPY_360K);
  scan('A');
  EXPECT_EQ(at(disk, 0), infected);
  EXPECT_TRUE(disk.copies().empty());
  EXPECT_EQ(scan_tallies().boot_restores, 0);
  EXPECT_FALSE(printed("restored"));
}

TEST_F(BootRestoreTest, TheResultLineGoesToEveryChannel) {
  infected_floppy(4, FLOPPY_360K);
  scan('A');
  EXPECT_EQ(printer.text(), "The boot sector of drive A: holds a virus:\nBoot virus 5 \n"
                            "  boot sector restored from the copy the virus kept\n");
}

// A disk that answers every write as done and keeps its sectors as they were.
class UnchangingDisk : public MemoryDisk {
 public:
  using MemoryDisk::MemoryDisk;
  uint8_t write_sector(uint32_t, std::span<const uint8_t, SECTOR_BYTES>) override { return DISK_OK; }
};

TEST_F(BootRestoreTest, ThePassTestsAgainAtMostFourTimes) {
  auto disk = std::make_unique<UnchangingDisk>(FLOPPY_360K);
  UnchangingDisk& kept = *disk;
  machine->dos.mount('A', std::make_unique<MemoryDrive>(0xF0));
  machine->disk.attach(0, std::move(disk));
  clean = floppy_boot_sector(FLOPPY_360K);
  put(kept, 0, infected_sector(clean, 4, FLOPPY_360K, 0, clean));
  put(kept, lba_of({39, 0, 8}, FLOPPY_360K), clean);
  scan('A');
  EXPECT_EQ(scan_tallies().boot_restores, BOOT_RESTORES_AT_MOST);
  EXPECT_EQ(scan_tallies().boot_infections, BOOT_RESTORES_AT_MOST + 1);
}

}  // namespace
}  // namespace rs::test
