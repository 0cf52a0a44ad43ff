// Repairs on FAT images that another run holds, or whose chains are damaged:
// nothing of another file is ever freed or written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/containers/host_container_reader.h"
#include "host/folder/make_folder_drive.h"
#include "host/images/image_drive.h"
#include "support/disk_images.h"
#include "support/floppy_edit.h"
#include "support/host_tree.h"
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

// Keys for a walk that pauses once, at its `poll`-th look at the keyboard
// (the walk looks once for every folder and file it comes to): the key that
// pauses it is typed ahead, and the one that resumes it comes after `act` has
// run, as another program acting while the scan waits.
class PausingKeys : public KeySource {
 public:
  PausingKeys(int poll, std::function<void()> act) : poll_(poll), act_(std::move(act)) {}
  uint16_t wait_key() override {
    if (++waits_ == 2) act_();
    return ' ';
  }
  uint16_t peek_key() override { return ++peeks_ == poll_ ? ' ' : 0; }

 private:
  int poll_;
  std::function<void()> act_;
  int peeks_ = 0;
  int waits_ = 0;
};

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

// The image file is replaced by another one under its name after the run
// opened it: the repair would land in a file that is no longer the image.
TEST_F(RepairFatImageTest, AnImageReplacedUnderItsNameIsNotWritten) {
  const Infection infection = infect(repair_case("R55_row64"));
  const ToolImage disk = floppy(infection);
  const std::string opened = images.file("opened.img");
  ASSERT_EQ(link(disk.path.c_str(), opened.c_str()), 0);
  const Image before = read_file(disk.path);
  PausingKeys keys_with_rename(1, [&] {
    write_file(images.file("new.img"), before);
    ASSERT_EQ(std::rename(images.file("new.img").c_str(), disk.path.c_str()), 0);
  });
  std::string note;
  ASSERT_TRUE(mount_disk_image(*machine, 'A', disk.path, false, note)) << note;
  pc().dos.set_current_drive(0);
  machine->keyboard.set_source(keys_with_rename);
  scan("A:\\ -r -e -p");
  machine->keyboard.set_source(keys);
  EXPECT_EQ(scan_tallies().infected, 1u);
  EXPECT_EQ(repair_line(), "  not written: the file changed during the scan\n");
  EXPECT_EQ(read_file(opened), before) << "the file the run opened";
  EXPECT_EQ(read_file(disk.path), before) << "the file now under the image's name";
}

// The same for an image the walk meets in a host folder and repairs inside:
// it is replaced after the walk has opened it, when it enters its root
// (the third look at the keyboard: the folder, the image as a file, its root).
TEST_F(RepairFatImageTest, AnImageMetInAFolderAndReplacedUnderItsNameIsNotWritten) {
  const Infection infection = infect(repair_case("R55_row64"));
  const ToolImage disk = floppy(infection);
  HostTree folder;
  const std::string path = folder.path("disk.img");
  ASSERT_EQ(std::rename(disk.path.c_str(), path.c_str()), 0);
  const std::string opened = images.file("opened.img");
  ASSERT_EQ(link(path.c_str(), opened.c_str()), 0);
  const Image before = read_file(path);
  PausingKeys keys_with_rename(3, [&] {
    write_file(images.file("new.img"), before);
    ASSERT_EQ(std::rename(images.file("new.img").c_str(), path.c_str()), 0);
  });
  std::string error;
  auto drive = make_host_folder_drive(folder.root(), false, error);
  ASSERT_TRUE(drive) << error;
  machine->dos.mount('D', std::move(drive));
  machine->host.set_container_reader(make_container_reader([] { return FatStamp{}; }));
  machine->keyboard.set_source(keys_with_rename);
  scan("D:\\ -r -e -p");
  machine->keyboard.set_source(keys);
  EXPECT_EQ(scan_tallies().infected, 1u);
  EXPECT_EQ(repair_line(), "  not written: the file changed during the scan\n");
  EXPECT_EQ(read_file(opened), before) << "the file the run opened";
  EXPECT_EQ(read_file(path), before) << "the file now under the image's name";
}

}  // namespace
}  // namespace rs::test
