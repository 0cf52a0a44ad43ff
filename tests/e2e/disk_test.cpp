// Drives through the program: boot sectors of floppy and hard-disk images,
// the resident monitor around a run, and drives that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/memory_builder.h"

namespace rs::test {
namespace {

constexpr uint64_t PARTITION_START = 63 * 512;  // where make_hard_disk_image puts the boot sector

struct BootSignature {
  int index;  // row of the boot-virus table
  uint64_t offset;
  std::vector<uint8_t> bytes;
};
const BootSignature ROW_2 = {2, 218, {0xF6, 0x06, 0xF9, 0x7D, 0x01, 0x75, 0x42, 0x80}};
const BootSignature ROW_4 = {4, 188, {0x25, 0x7F, 0x88, 0x3C, 0x1D, 0x75, 0x04, 0x88}};

class DiskTest : public EndToEndTest {
 protected:
  // The result lines and the summary of a batch run, as the printer got them.
  std::string printed(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--printer", printer_path()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    run = batch(all);
    EXPECT_EQ(run.status(), 3) << run.err();
    return printer_output();
  }

  // A hard-disk image whose boot sector (past the partition sector) the
  // image no longer holds.
  std::string truncated_hard_disk() const {
    const ToolImage disk = make_hard_disk_image(work, "cut.img", 16);
    std::filesystem::resize_file(disk.path, PARTITION_START / 2);
    return disk.path;
  }

  BatchRun run;
};

TEST_F(DiskTest, InfectedBootSectorsOfImagesAreReportedByName) {
  const ToolImage floppy = make_fat_image(work, "floppy.img", 1440);
  write_bytes_at(floppy.path, ROW_2.offset, ROW_2.bytes);
  const ToolImage hard_disk = make_hard_disk_image(work, "hd.img", 16);
  write_bytes_at(hard_disk.path, PARTITION_START + ROW_4.offset, ROW_4.bytes);
  struct Case {
    std::vector<std::string> arguments;
    char letter;
    int index;
  };
  const Case cases[] = {
      {{"--drive", "A:=" + floppy.path, "A:", "-s", "-p"}, 'A', ROW_2.index},
      {{"--drive", "C:=" + hard_disk.path, "C:", "-s", "-p"}, 'C', ROW_4.index},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(printer_path());
    const std::string text = printed(c.arguments);
    const std::string name = boot_virus_name(c.index);
    const std::string found = std::string("The boot sector of drive ") + c.letter + ": holds a virus:\n";
    EXPECT_EQ(text.rfind(found + name + " \n", 0), 0u) << text;
    EXPECT_TRUE(contains(text, "Infected boot sectors            1\n")) << text;
    EXPECT_TRUE(contains(text, "\nViruses found\n\n" + name + ": 1\n")) << text;
    EXPECT_EQ(occurrences(text, "Boot virus"), 2u) << "one virus, once: " << text;
  }
}

// The resident monitor is switched off while a drive is examined and on again
// afterwards, also when the user quits from the disk-error prompt: its control
// block in memory after the run is what it is in a run that examines nothing
// (one that stops at the missing title file).
TEST_F(DiskTest, ResidentMonitorIsOnAgainAfterTheRun) {
  const std::string no_title = home_without_title();
  const std::string untouched = work.file("untouched.bin");
  ASSERT_EQ(batch({"--monitor", "--memory-out", untouched, "--home", no_title}).status(), 1);
  const std::string without_monitor = work.file("without.bin");
  ASSERT_EQ(batch({"--memory-out", without_monitor, "--home", no_title}).status(), 1);
  ASSERT_NE(read_file(untouched), read_file(without_monitor)) << "the monitor is in memory";

  const std::string after_scan = work.file("scan.bin");
  const BatchRun scan = batch({"--monitor", "--memory-out", after_scan, "C:\\", "-s"});
  EXPECT_EQ(scan.status(), 0) << scan.err();
  EXPECT_EQ(memory_changes(read_file(untouched), read_file(after_scan)), MemoryChanges{});

  // Title, drive note, then the first item of the error prompt: quit.
  const std::string after_quit = work.file("quit.bin");
  const BatchRun quit = batch({"--monitor", "--memory-out", after_quit, "--keys", "xx{ENTER}", "--drive",
                               "C:=" + truncated_hard_disk(), "C:", "-s"});
  EXPECT_EQ(quit.status(), 4) << "nothing found, the drive's files not examined: " << quit.err();
  const std::string prompt = quit.screens.empty() ? "" : quit.screens.back();
  EXPECT_TRUE(contains(prompt, message(40))) << prompt;
  EXPECT_TRUE(contains(prompt, message(71))) << prompt;
  EXPECT_EQ(memory_changes(read_file(untouched), read_file(after_quit)), MemoryChanges{});
}

// A 1.44M floppy image cut to 100 KiB: the files whose clusters it still
// holds are scanned, the others cannot be read and are passed over; named
// as a host path, it is known for a floppy by its boot sector.
TEST_F(DiskTest, ACutFloppyImageIsScannedAsFarAsItGoes) {
  const ToolImage floppy = make_fat_image(work, "cut.img", 1440);
  tool_put(work, floppy, "INSIDE.COM", infected_com(24));
  tool_put(work, floppy, "FILLER.BIN", std::vector<uint8_t>(400'000, 0x90));
  tool_put(work, floppy, "OUTSIDE.COM", infected_com(40));
  std::filesystem::resize_file(floppy.path, 100 * 1024);
  for (const std::vector<std::string>& words : {std::vector<std::string>{"--drive", "A:=" + floppy.path, "A:\\"},
                                                std::vector<std::string>{floppy.path}}) {
    std::filesystem::remove(printer_path());
    std::vector<std::string> arguments = words;
    arguments.insert(arguments.end(), {"-s", "-p"});
    const std::string text = printed(arguments);
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(text.rfind("Infected: A:\\INSIDE.COM\n  found virus " + virus_name(24) + "\n", 0), 0u) << text;
    EXPECT_FALSE(contains(text, "OUTSIDE")) << text;
    EXPECT_TRUE(contains(text, "Infected files                   1\n")) << text;
  }
}

TEST_F(DiskTest, DrivesThatCannotBeUsedGetAClearAnswer) {
  const std::string odd_size = work.file("odd.img");
  write_file(odd_size, std::vector<uint8_t>(1000 * 1024 + 17));
  const std::string cut = truncated_hard_disk();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string shown;  // on a screen the program waited on
    std::string err;
  };
  const Case cases[] = {
      {"floppy image of no floppy size",
       {"--drive", "A:=" + odd_size, "A:"},
       2,
       "",
       "retroscan: --drive A:=" + odd_size + ": A: " + odd_size +
           ": 1024017 bytes is no floppy disk size (360K, 720K, 1.2M, 1.44M or 2.88M) and its first sector is no "
           "FAT boot sector\n"},
      {"hard-disk image cut before its boot sector",
       {"--drive", "C:=" + cut, "C:", "-s"},
       4,
       message(40),
       "retroscan: C: " + cut +
           ": no file system that can be read (the file system would start beyond the end of the image); "
           "only its boot sectors can be examined\n"},
      // The drive error, then a typed empty line: a turn over the current drive.
      {"letter without a drive", {"--keys", "xx{ENTER}", "Q:"}, 2, message(61), "retroscan: " + message(61) + "\n"},
  };
  for (const auto& c : cases) {
    const BatchRun result = batch(c.arguments);
    EXPECT_EQ(result.status(), c.status) << c.name;
    EXPECT_EQ(result.err(), c.err) << c.name;
    if (!c.shown.empty()) {
      EXPECT_FALSE(result.screen_with(c.shown).empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace rs::test
