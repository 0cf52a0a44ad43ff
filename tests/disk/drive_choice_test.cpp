#include <gtest/gtest.h>

#include "disk/disk_fixture.h"
#include "platform/dos_exit.h"
#include "ui/menu_choose.h"
#include "ui/screen.h"

namespace rs::test {
namespace {

class DriveChoiceTest : public DiskTest {
 protected:
  // D: is mounted for DOS only, with no BIOS disk of its own, so its case shows that a fixed
  // disk's letter does not select the BIOS drive.
  void SetUp() override {
    insert_floppy('A');
    machine->dos.mount('D', std::make_unique<MemoryDrive>(0xF8));
  }
};

TEST_F(DriveChoiceTest, LettersBecomeBiosDrives) {
  struct Case {
    char letter, colon, expected;
    uint16_t head_drive;
  };
  // The two characters are the start of a word, and only a letter followed by a colon names a
  // drive. The later rows still expect C after A and D were chosen, so a choice must not change
  // the current drive.
  const Case cases[] = {
      {'a', ':', 'A', 0x0000},   // lower case works like upper case
      {'A', ':', 'A', 0x0000},   // a floppy keeps its own number
      {'C', ':', 'C', 0x0080},   // a fixed disk is the first hard disk
      {'D', ':', 'D', 0x0080},   // every fixed disk is
      {'\\', 'D', 'C', 0x0080},  // no drive letter: the current drive
      {'A', 'B', 'C', 0x0080},   // a letter without a colon
      {0, 0, 'C', 0x0080},       // no word at all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_drive(c.letter, c.colon), c.expected) << c.letter << c.colon;
    EXPECT_EQ(disk_state().boot_address.head_drive, c.head_drive) << c.letter << c.colon;
  }
}

TEST_F(DriveChoiceTest, FloppyLeavesThePartitionBufferEmpty) {
  // The filler makes stale content visible. The virus search also looks at this buffer, so bytes
  // left from a hard disk could be reported as a find on the floppy.
  disk_state().partition_buffer.fill(0x55);
  EXPECT_EQ(choose_drive('A', ':'), 'A');
  EXPECT_EQ(disk_state().partition_buffer, (std::array<uint8_t, SECTOR_BYTES>{}));
  EXPECT_EQ(disk_state().boot_address.cylinder_sector, 1);
  EXPECT_EQ(disk_state().boot_address.head_drive, 0);
}

TEST_F(DriveChoiceTest, UnknownDriveShowsTheErrorBox) {
  type(" ");
  EXPECT_EQ(choose_drive('Q', ':'), 0);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(shows(screens[0], "This drive cannot be used"));
  // The space closed the box, and no window may stay open behind it.
  EXPECT_EQ(ui_state().window_count, 0);
}

TEST_F(DriveChoiceTest, ActivePartitionGivesTheBootSectorAddress) {
  struct Case {
    std::array<uint8_t, 4> flags;
    uint16_t head_drive, cylinder_sector;
    int result;
  };
  // Entry i starts at head 10 + i, cylinder 0, sector 1 + i.
  const Case cases[] = {
      {{0x00, 0x80, 0x80, 0x00}, 0x0B80, 0x0002, 1},  // the first active entry wins
      {{0x81, 0x00, 0x00, 0x80}, 0x0D80, 0x0004, 1},  // 81h is not active
      {{0x00, 0x00, 0x00, 0x00}, 0x0080, 0x0001, 0},  // none: the partition sector itself
  };
  for (const auto& c : cases) {
    auto& disk = replace_hard_disk();
    auto sector = disk.sector(0);
    for (size_t i = 0; i < 4; ++i) {
      // Entries are 16 bytes apart and begin with flag, head, sector and cylinder. Entry 1 lies at
      // 446 + 16 = 462 with head 11 and sector 2, which gives head_drive 0B80h and cylinder_sector
      // 0002h.
      put_bytes(sector, 446 + 16 * i, {c.flags[i], static_cast<uint8_t>(10 + i), static_cast<uint8_t>(1 + i), 0});
    }
    // The previous round moved the address to a partition, so it goes back to the partition
    // sector; the last case expects to find it unchanged.
    disk_state().boot_address = {1, 0x80};
    EXPECT_EQ(read_partition_sector(disk_state().partition_buffer), c.result);
    EXPECT_EQ(disk_state().boot_address.head_drive, c.head_drive);
    EXPECT_EQ(disk_state().boot_address.cylinder_sector, c.cylinder_sector);
  }
}

TEST_F(DriveChoiceTest, FailedReadAsksAndRetries) {
  auto& floppy = insert_floppy('A');
  // A marker byte, to show that the retry really delivered the sector.
  floppy.sector(0)[0] = 0xEB;
  floppy.fail_next_reads({0x04});
  disk_state().boot_address = {1, 0x0000};
  type("r");
  EXPECT_EQ(read_boot_sector(disk_state().boot_buffer), 1);
  EXPECT_EQ(disk_state().boot_buffer[0], 0xEB);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(shows(screens[0], "The disk reported an error"));
  EXPECT_EQ(ui_state().window_count, 0);
}

TEST_F(DriveChoiceTest, PromptLinesFollowTheStatusClass) {
  struct Case {
    uint8_t status;
    std::vector<std::string_view> lines;
    std::string_view keys;
    char answer;
  };
  const Case cases[] = {
      {0x80, {"The drive is not ready"}, "i", 'I'},
      {0x03, {"The disk is write-protected, changed,", "or a sector of it cannot be found."}, "{ESC}", 'A'},
      {0x04, {"The disk reported an error"}, "{RIGHT}{ENTER}", 'R'},
  };
  for (const auto& c : cases) {
    // Without this, screens[0] would still be the first round's prompt.
    screens.clear();
    type(c.keys);
    EXPECT_EQ(disk_error_prompt(c.status, failed_read()), c.answer);
    ASSERT_FALSE(screens.empty());
    for (auto line : c.lines) EXPECT_TRUE(shows(screens[0], line)) << line;
    EXPECT_EQ(ui_state().window_count, 0);
  }
}

TEST_F(DriveChoiceTest, QuitInThePromptEndsTheProgram) {
  type("q");
  // The prompt does not return after Quit; run_program turns the end of the program into its exit
  // code, here 0.
  EXPECT_EQ(run_program([] { disk_error_prompt(0x80, failed_read()); }), 0);
}

// The flip class changes the drive byte without asking; a read that keeps
// failing that way is asked about after two flips instead of retried for ever.
TEST_F(DriveChoiceTest, RepeatedFlipsEndInThePrompt) {
  // A: fails and the read flips to B:, B: fails and it flips back, then A: fails again. With two
  // flips used up the prompt appears, and Esc gives the read up with result 0.
  insert_floppy('A').fail_next_reads({0x60, 0x60, 0x60});
  insert_floppy('B').fail_next_reads({0x60});
  disk_state().boot_address = {1, 0x0000};
  type("{ESC}");
  EXPECT_EQ(read_boot_sector(disk_state().boot_buffer), 0);
  EXPECT_EQ(prompts_seen(), 1);
  EXPECT_TRUE(shows(screens[0], "The disk reported an error"));
  EXPECT_EQ(disk_state().boot_address.head_drive, 0x0000);  // flipped to B: and back
}

TEST_F(DriveChoiceTest, OneFlipReadsTheOtherDrive) {
  insert_floppy('A').fail_next_reads({0x61});
  insert_floppy('B').sector(0)[510] = 0x55;
  disk_state().boot_address = {1, 0x0000};
  EXPECT_EQ(read_boot_sector(disk_state().boot_buffer), 1);
  // The flip stays in the address, so later reads go to the drive that answered.
  EXPECT_EQ(disk_state().boot_address.head_drive, 0x0001);
  EXPECT_EQ(disk_state().boot_buffer[510], 0x55);
  EXPECT_TRUE(screens.empty());
}

class MonitorTest : public DiskTest {
 protected:
  static constexpr FarPointer BLOCK{0x0070, 0x0010};
  // No byte is zero, so a cleared block differs from this one in every place.
  static constexpr std::array<uint8_t, 8> CONTENT{1, 2, 3, 4, 5, 6, 7, 8};

  void install_monitor() {
    for (size_t i = 0; i < CONTENT.size(); ++i) {
      pc().memory.set_byte(BLOCK.segment, static_cast<uint16_t>(BLOCK.offset + i), CONTENT[i]);
    }
    pc().disk.install_monitor(BLOCK);
  }

  static std::array<uint8_t, 8> block() {
    std::array<uint8_t, 8> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = pc().memory.byte(BLOCK.segment, static_cast<uint16_t>(BLOCK.offset + i));
    }
    return bytes;
  }
};

TEST_F(MonitorTest, SuspendClearsTheBlockAndRestorePutsItBack) {
  install_monitor();
  EXPECT_EQ(choose_drive('C', ':'), 'C');
  EXPECT_EQ(block(), (std::array<uint8_t, 8>{}));
  // The block is already zero at this point. Copying it again would overwrite the saved content
  // with zeros, and the restore would have nothing to put back.
  monitor_suspend();  // a second suspension keeps the first copy
  monitor_restore();
  EXPECT_EQ(block(), CONTENT);
  // A restore with nothing suspended must leave the block alone.
  monitor_restore();
  EXPECT_EQ(block(), CONTENT);
}

TEST_F(MonitorTest, WithoutMonitorNothingChanges) {
  const std::vector<uint8_t> before(pc().memory.bytes().begin(), pc().memory.bytes().end());
  monitor_suspend();
  monitor_restore();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), pc().memory.bytes().begin()));
  EXPECT_FALSE(disk_state().monitor.suspended);
}

TEST_F(MonitorTest, QuittingFromTheDiskPromptLeavesTheMonitorRestored) {
  install_monitor();
  // The failure strikes while the drive choice has the monitor suspended, so the content can only
  // come back on the way out of the program.
  replace_hard_disk().fail_next_reads({0x80});
  type("q");
  EXPECT_EQ(run_program([] { choose_drive('C', ':'); }), 0);
  EXPECT_EQ(block(), CONTENT);
}

TEST_F(DiskTest, KeyPollLeavesCtrlCWaiting) {
  EXPECT_EQ(key_poll(), 0);
  keys.add({{KEY_CTRL_C, true}});
  EXPECT_EQ(key_poll(), KEY_CTRL_C);
  EXPECT_EQ(key_poll(), KEY_CTRL_C);
  // Ctrl-C is never taken from the queue and would hide any key behind it, so a fresh source is
  // needed to show that an ordinary key is consumed.
  ScriptKeys ahead({{'x', true}});
  pc().keyboard.set_source(ahead);
  EXPECT_EQ(key_poll(), 'x');
  EXPECT_EQ(key_poll(), 0);
}

TEST_F(DiskTest, CriticalErrorsAreRecorded) {
  install_critical_error_handler();
  drive_c->set_write_protected(true);
  // Zero is the code expected for a write-protected disk, so the field starts at -1 to prove that
  // the handler wrote it.
  disk_state().critical_error_code = -1;
  uint16_t handle = 0;
  EXPECT_NE(pc().dos.open("C:\\NEW.TXT", OpenMode::create, handle), DosError::none);
  EXPECT_EQ(disk_state().critical_error_code, 0);
  drive_c->set_not_ready(true);
  EXPECT_EQ(drive_code(2), -1);
  EXPECT_EQ(disk_state().critical_error_code, 2);
}

}  // namespace
}  // namespace rs::test
