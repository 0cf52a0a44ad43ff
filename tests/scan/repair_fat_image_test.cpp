// Repairs on FAT images that another run holds, or whose chains are damaged:
// nothing of another file is ever freed or written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/images/image_drive.h"
#include "support/disk_images.h"
#include "support/floppy_edit.h"
#include "support/repair_cases.h"
#include "support/scan_fixture.h"
#include "support/test_bytes.h"

namespace rs::test {
namespace {


using Image = FloppyBytes;

// A new root entry that starts at `first` with `size` bytes: a file
// cross-linked with the one whose clusters those are.
void add_root_entry(Image& image, const std::string& name11, uint32_t first, uint32_t size) {
  size_t at = FLOPPY_ROOT;
  while (at < FLOPPY_DATA && image[at] != 0) at += 32;
  ASSERT_LT(at, FLOPPY_DATA) << "a free root entry";
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), 32, 0);
  std::copy(name11.begin(), name11.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  image[at + 11] = 0x20;
  image[at + 26] = static_cast<uint8_t>(first);
  image[at + 27] = static_cast<uint8_t>(first >> 8);
  for (size_t i = 0; i < 4; ++i) image[at + 28 + i] = static_cast<uint8_t>(size >> (8 * i));
}

class RepairFatImageTest : public ScanTurnTest {
 protected:
  // A floppy with an infected program and a clean data file after it.
  ToolImage floppy(const Infection& infection) {
    const ToolImage disk = make_fat_image(images, "floppy.img", 1440);
    tool_put(images, disk, "GAME.COM", infection.file);
    tool_put(images, disk, "DATA.BIN", data);
    return disk;
  }

  std::string repair_line() const {
    const std::string& text = printer.text();
    const size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start + 1);
  }

  void mount_and_repair(const ToolImage& disk, std::string& note) {
    ASSERT_TRUE(mount_disk_image(*machine, 'A', disk.path, false, note)) << note;
    pc().dos.set_current_drive(0);
    scan("A:\\ -r -e -p");
  }

  TempDir images;
  const std::vector<uint8_t> data = pattern_bytes(20000, 5);
};

// Another run has the image open for writing: this one may read it, and its
// repairs meet a write-protected disk (Esc in the prompt gives up).
TEST_F(RepairFatImageTest, AnImageAnotherRunWritesIsWriteProtected) {
  const Infection infection = infect(repair_case("R55_row64"));
  const ToolImage disk = floppy(infection);
  const int other_run = open(disk.path.c_str(), O_RDWR);
  ASSERT_GE(other_run, 0);
  ASSERT_EQ(flock(other_run, LOCK_EX), 0);
  type("{ESC}");
  std::string note;
  mount_and_repair(disk, note);
  EXPECT_EQ(note, "A: " + disk.path + ": another run is writing to the image; the drive is write-protected");
  EXPECT_EQ(scan_tallies().infected, 1u);
  EXPECT_EQ(repair_line(), "  repaired copy could not be written\n");
  EXPECT_EQ(tool_content(disk, "GAME.COM"), infection.file);
  close(other_run);
}

// GAME.COM's chain runs on past its size into DATA.BIN's clusters, or
// DATA.BIN's runs on into GAME.COM's: freeing GAME.COM's chain would take
// DATA.BIN's clusters, so it is not rewritten.
TEST_F(RepairFatImageTest, AFileWhoseChainIsSharedIsNotRewritten) {
  const Infection infection = infect(repair_case("R55_row64"));
  const struct {
    const char* what;
    void (*damage)(Image& image);
  } cases[] = {
      {"the program's chain runs into the data file",
       [](Image& image) { floppy_fat_set(image, floppy_chain_of(image, "GAME    COM", 100).back(), floppy_chain_of(image, "DATA    BIN", 100)[3]); }},
      {"the data file's chain runs into the program",
       [](Image& image) { floppy_fat_set(image, floppy_chain_of(image, "DATA    BIN", 100).back(), floppy_chain_of(image, "GAME    COM", 100)[0]); }},
      {"another entry starts at the program's first cluster",
       [](Image& image) { add_root_entry(image, "COPY    TXT", floppy_chain_of(image, "GAME    COM", 100)[0], 512); }},
      {"another entry starts inside the program's chain",
       [](Image& image) { add_root_entry(image, "TAIL    TXT", floppy_chain_of(image, "GAME    COM", 100)[1], 512); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    machine->dos.unmount('A');
    const ToolImage disk = floppy(infection);
    Image image = read_file(disk.path);
    c.damage(image);
    write_file(disk.path, image);
    std::string note;
    mount_and_repair(disk, note);
    EXPECT_EQ(repair_line(), "  not written: the file system is damaged there, run fsck.fat\n");
    EXPECT_EQ(read_file(disk.path), image) << "nothing written";
    machine->dos.unmount('A');
    std::remove(disk.path.c_str());
  }
}

// A chain with a cluster more than the file's size covers: such a cluster
// may be another file's, so the file is not rewritten.
TEST_F(RepairFatImageTest, AFileWhoseChainRunsPastItsSizeIsNotRewritten) {
  const Infection infection = infect(repair_case("R55_row64"));
  const ToolImage disk = floppy(infection);
  Image image = read_file(disk.path);
  const uint32_t extra = floppy_chain_of(image, "DATA    BIN", 100).back() + 10;
  ASSERT_EQ(floppy_fat_get(image, extra), 0u);
  floppy_fat_set(image, floppy_chain_of(image, "GAME    COM", 100).back(), extra);
  floppy_fat_set(image, extra, 0xFFF);
  write_file(disk.path, image);
  std::string note;
  mount_and_repair(disk, note);
  EXPECT_EQ(scan_tallies().infected, 1u);
  EXPECT_EQ(repair_line(), "  not written: the file system is damaged there, run fsck.fat\n");
  EXPECT_EQ(read_file(disk.path), image) << "nothing written";
}

}  // namespace
}  // namespace rs::test
