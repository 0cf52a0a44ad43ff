/*
 * Plants virus signatures in the sectors of in-memory floppies and hard disks and checks what a
 * boot-sector scan makes of them. A scan needs the drive choice first, because that settles the
 * boot address and the partition buffer. Results are read back from shared state: the tallies, the
 * two sector buffers in disk_state(), the screen, the printer and a listener that records
 * findings.
 */
#include <gtest/gtest.h>

#include "common/options.h"
#include "disk/boot_viruses.h"
#include "disk/disk_fixture.h"
#include "report/tallies.h"
#include "support/recorded_findings.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace rs::test {
namespace {

// Returns a copy, so a test can alter the bytes without touching the table.
std::vector<uint8_t> signature_of(int row) {
  const auto& s = boot_virus_table[row].signature;
  return {s.begin(), s.end()};
}

class BootVirusTest : public DiskTest {
 protected:
  void SetUp() override {
    reset_hits();
    window_open(WindowName::scan);
  }

  // Scans drive `letter` as a turn does: the drive choice, then the test.
  void scan(char letter) {
    // A failed ASSERT_EQ leaves only this helper; the calling test carries on with whatever the
    // tallies held before.
    ASSERT_EQ(choose_drive(letter, ':'), letter);
    scan_boot_sector(letter);
  }

  static std::string window_text() { return pc().video.screen_text(); }
};

TEST_F(BootVirusTest, EveryRowIsFoundAtItsOffset) {
  for (int row = 0; row < BOOT_VIRUS_COUNT; ++row) {
    auto& floppy = insert_floppy('A');
    put_bytes(floppy.sector(0), boot_virus_table[row].offset, signature_of(row));
    scan('A');
    // The total stays 1 in every round although the loop never resets it, so it must cover one
    // scan and not add up over the rows.
    EXPECT_EQ(scan_tallies().boot_infections, 1) << row;
    EXPECT_EQ(scan_tallies().hits[FIRST_BOOT_HIT + row].count, 1) << row;
  }
}

TEST_F(BootVirusTest, SevenOfEightBytesIsNoVirus) {
  for (int row = 0; row < BOOT_VIRUS_COUNT; ++row) {
    for (size_t wrong = 0; wrong < 8; ++wrong) {
      auto bytes = signature_of(row);
      // Flipping the lowest bit always yields a different byte, for example F6h becomes F7h, so
      // exactly one of the eight is wrong.
      bytes[wrong] ^= 0x01;
      auto& floppy = insert_floppy('A');
      put_bytes(floppy.sector(0), boot_virus_table[row].offset, bytes);
      scan('A');
      EXPECT_EQ(scan_tallies().boot_infections, 0) << row << " " << wrong;
    }
  }
}

TEST_F(BootVirusTest, FloppyWithRowTwoIsReportedAsRowTwo) {
  // The bytes are written out instead of taken from the table, which pins the table's content too.
  // Row 0 is planted at offset 218 as well, hence the check below that it is not counted.
  put_bytes(insert_floppy('A').sector(0), 218, {0xF6, 0x06, 0xF9, 0x7D, 0x01, 0x75, 0x42, 0x80});
  scan('A');
  EXPECT_EQ(scan_tallies().hits[FIRST_BOOT_HIT + 2].count, 1);
  EXPECT_EQ(scan_tallies().hits[FIRST_BOOT_HIT + 0].count, 0);
  EXPECT_TRUE(shows(window_text(), "The boot sector of drive A: holds a virus:"));
  EXPECT_TRUE(shows(window_text(), "Boot virus 3 "));
}

// The partition sector names its active boot sector at cylinder 0, head 1,
// sector 1: logical sector 63 of a disk with 63 sectors a track.
class HardDiskBootTest : public BootVirusTest {
 protected:
  MemoryDisk& disk_with_active_entry() {
    auto& disk = replace_hard_disk();
    put_bytes(disk.sector(0), 446, {0x80, 0x01, 0x01, 0x00});
    return disk;
  }
};

TEST_F(HardDiskBootTest, RowsComeFirstThenTheSectors) {
  auto& disk = disk_with_active_entry();
  put_bytes(disk.sector(0), 199, signature_of(3));
  // Row 0 wins from the second sector: the search tries one row on both sectors before it moves to
  // the next row, and it stops at the first match.
  put_bytes(disk.sector(63), 218, signature_of(0));
  scan('C');
  EXPECT_EQ(scan_tallies().boot_infections, 1);
  EXPECT_EQ(scan_tallies().hits[FIRST_BOOT_HIT + 0].count, 1);
  EXPECT_EQ(scan_tallies().hits[FIRST_BOOT_HIT + 3].count, 0);
}

TEST_F(HardDiskBootTest, TheSameRowInBothSectorsIsFoundInThePartitionSector) {
  auto& disk = disk_with_active_entry();
  put_bytes(disk.sector(0), 199, signature_of(3));
  put_bytes(disk.sector(63), 199, signature_of(3));
  ASSERT_EQ(choose_drive('C', ':'), 'C');
  // find_boot_virus is called directly here, so the boot buffer has to be filled by hand first.
  ASSERT_EQ(read_boot_sector(disk_state().boot_buffer), 1);
  const uint8_t* sector = nullptr;
  EXPECT_EQ(find_boot_virus(sector), 3);
  EXPECT_EQ(sector, disk_state().partition_buffer.data());
  scan_boot_sector('C');
  EXPECT_EQ(scan_tallies().boot_infections, 1);
}

TEST_F(HardDiskBootTest, WithoutActiveEntryThePartitionSectorIsTheBootSector) {
  auto& disk = replace_hard_disk();
  put_bytes(disk.sector(0), 87, signature_of(5));
  scan('C');
  // With no active entry the boot address stays on the partition sector, so both buffers hold the
  // same bytes, yet the virus is counted once.
  EXPECT_EQ(disk_state().boot_buffer, disk_state().partition_buffer);
  EXPECT_EQ(scan_tallies().hits[FIRST_BOOT_HIT + 5].count, 1);
}

TEST_F(BootVirusTest, ResultLinesGoToEveryChannel) {
  scan_options().to_printer = true;
  put_bytes(insert_floppy('A').sector(0), 344, signature_of(1));
  scan('A');
  EXPECT_EQ(printer.text(), "The boot sector of drive A: holds a virus:\nBoot virus 2 \n");
}

TEST_F(BootVirusTest, UnreadableSectorIsNotTested) {
  RecordedFindings heard;
  auto& floppy = insert_floppy('A');
  put_bytes(floppy.sector(0), 218, signature_of(0));
  ASSERT_EQ(choose_drive('A', ':'), 'A');
  // Queued after the drive choice so that the failure meets the read in check_boot_sector; the
  // typed "i" then answers the prompt with Ignore. The planted signature would be found if the
  // sector were tested anyway.
  floppy.fail_next_reads({0x80});
  type("i");
  EXPECT_EQ(check_boot_sector('A'), 0);
  EXPECT_EQ(scan_tallies().boot_infections, 0);
  EXPECT_EQ(heard.lines, std::vector<std::string>{"boot_sector A: not examined: unreadable"});
  EXPECT_TRUE(heard.boots.empty());
}

// The listener hears which sector of which BIOS disk holds the virus: the
// partition sector at cylinder 0, head 0, sector 1 of drive 80h, or the boot
// sector where the drive choice found it.
TEST_F(HardDiskBootTest, TheFindNamesTheSectorItWasIn) {
  struct Case {
    const char* name;
    uint32_t sector;
    bool partition_sector;
    uint16_t cylinder_sector;
    uint16_t head_drive;
  };
  // The high byte of head_drive is the head and the low byte the drive: 0180h is head 1 of drive
  // 80h.
  const Case cases[] = {
      {"partition sector", 0, true, 0x0001, 0x0080},
      {"boot sector", 63, false, 0x0001, 0x0180},
  };
  for (const auto& c : cases) {
    // A new listener for each round, so that exactly one find is expected every time.
    RecordedFindings heard;
    auto& disk = disk_with_active_entry();
    put_bytes(disk.sector(c.sector), 339, signature_of(6));
    scan('C');
    ASSERT_EQ(heard.boots.size(), 1u) << c.name;
    const BootFind& find = heard.boots[0];
    EXPECT_EQ(find.drive, 'C') << c.name;
    EXPECT_EQ(find.bios_drive, 0x80) << c.name;
    EXPECT_EQ(find.partition_sector, c.partition_sector) << c.name;
    EXPECT_EQ(find.cylinder_sector, c.cylinder_sector) << c.name;
    EXPECT_EQ(find.head_drive, c.head_drive) << c.name;
    EXPECT_EQ(find.row, 6) << c.name;
    EXPECT_EQ(find.virus, "Boot virus 7") << c.name;
  }
}

}  // namespace
}  // namespace rs::test
