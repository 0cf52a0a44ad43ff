// A disk image in a form that is decoded, given as a drive or met in the
// walk: its disk is read as a raw one is, by the BIOS disk and the FAT code,
// and never written; a repair inside it is refused with its own reason. The
// form is one made up for the tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "doubles/memory_original_keeper.h"
#include "host/containers/host_container_reader.h"
#include "host/folder/make_folder_drive.h"
#include "host/images/image_drive.h"
#include "host/images/image_file_kind.h"
#include "platform/pc.h"
#include "support/disk_images.h"
#include "support/fat_builder.h"
#include "support/headed_image.h"
#include "support/repair_cases.h"
#include "support/scan_fixture.h"
#include "support/temp_folder.h"

namespace rs::test {
namespace {

class DecodedImageTest : public ScanTurnTest {
 protected:
  // A 1.44M floppy holding an infected program that a repair would mend, in
  // the headed form.
  std::string headed_floppy() {
    FatBuilder floppy(floppy_format(1440));
    floppy.add_file("GAME.COM", infection.file);
    disk = floppy.volume();
    const std::string path = (folder / "disk.hdd").string();
    write_file(path, headed_image(disk));
    return path;
  }

  const Infection infection = infect(repair_case("R55_row64"));
  std::vector<uint8_t> disk;
  TempFolder folder;
};

TEST_F(DecodedImageTest, TheFormIsToldOnlyByADecoderOfTheList) {
  const std::string path = headed_floppy();
  EXPECT_EQ(image_file_kind(path), DiskImageKind::none);
  EXPECT_EQ(image_file_kind(path, decoders_with_headed_form()), DiskImageKind::floppy);
  EXPECT_FALSE(mount_image_file(*machine, 'A', path, false).mounted);
}

// The BIOS disk and the drive read the decoded disk; the image is opened
// for reading alone (no lock), its drive is read-only for the host, and
// the BIOS refuses to write a sector.
TEST_F(DecodedImageTest, DecodedDiskIsReadAsARawOneAndNeverWritten) {
  const std::string path = headed_floppy();
  const ImageMount mount = mount_image_file(*machine, 'A', path, false, {}, nullptr, decoders_with_headed_form());
  ASSERT_TRUE(mount.mounted) << (mount.lines.empty() ? "" : mount.lines.front());
  std::array<uint8_t, SECTOR_BYTES> sector{};
  ASSERT_EQ(machine->disk.disk(0x00)->read_sector(0, sector), DISK_OK);
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), disk.begin()));
  EXPECT_NE(machine->disk.disk(0x00)->write_sector(0, sector), DISK_OK);
  const auto place = machine->host.host_place("A:\\GAME.COM");
  ASSERT_TRUE(place);
  EXPECT_TRUE(place->read_only);
  const int other_run = open(path.c_str(), O_RDWR);
  ASSERT_GE(other_run, 0);
  EXPECT_EQ(flock(other_run, LOCK_EX | LOCK_NB), 0);
  close(other_run);
}

// A repair inside it is not written, with a line of its own and no
// write-protected prompt, and the image stays as it was.
TEST_F(DecodedImageTest, RepairInsideADecodedImageIsNotWritten) {
  const std::string path = headed_floppy();
  const auto before = read_file(path);
  ASSERT_TRUE(mount_image_file(*machine, 'A', path, false, {}, nullptr, decoders_with_headed_form()).mounted);
  pc().dos.set_current_drive(0);
  scan("A:\\ -r -e -p");
  EXPECT_NE(printer.text().find("  not written: a disk image kept as headed disk is only read; convert it to raw\n"), std::string::npos)
      << printer.text();
  EXPECT_EQ(read_file(path), before);
}

// Met in the walk on a host folder, it is walked as a raw image is; a repair
// inside it is refused with the same line, no copy of the original is kept,
// and the image stays as it was.
TEST_F(DecodedImageTest, DecodedImageMetInTheWalkIsNeverWritten) {
  const std::string path = headed_floppy();
  const auto before = read_file(path);
  std::string error;
  auto folder_drive = make_host_folder_drive(folder.path().string(), false, error);
  ASSERT_TRUE(folder_drive) << error;
  machine->dos.mount('C', std::move(folder_drive));
  machine->host.set_container_reader(make_container_reader([] { return FatStamp{}; }, decoders_with_headed_form()));
  MemoryOriginalKeeper originals;
  machine->host.set_original_keeper(&originals);
  scan("C:\\ -r -p");
  EXPECT_NE(printer.text().find("Infected: C:\\DISK.HDD\\GAME.COM\n"), std::string::npos) << printer.text();
  EXPECT_NE(printer.text().find("  not written: a disk image kept as headed disk is only read; convert it to raw\n"), std::string::npos)
      << printer.text();
  EXPECT_TRUE(originals.files().empty());
  EXPECT_EQ(read_file(path), before);
}

}  // namespace
}  // namespace rs::test
