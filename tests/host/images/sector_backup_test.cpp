#include "host/images/sector_backup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/disk_images.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

std::array<uint8_t, SECTOR_BYTES> sector_of(uint8_t value) {
  std::array<uint8_t, SECTOR_BYTES> sector{};
  sector.fill(value);
  return sector;
}

std::vector<uint8_t> bytes_of(uint8_t value) { return std::vector<uint8_t>(SECTOR_BYTES, value); }

TEST(SectorBackupTest, EachCopyIsANewFileBesideTheImage) {
  TempDir dir;
  write_file(dir.file("DISK1.IMG.boot-1.bak"), {1, 2, 3});
  const auto backup = SectorBackupFiles::beside(dir.file("DISK1.IMG"));
  ASSERT_TRUE(backup->keep(sector_of(0x11)));
  ASSERT_TRUE(backup->keep(sector_of(0x22)));
  EXPECT_EQ(read_file(dir.file("DISK1.IMG.boot-0.bak")), bytes_of(0x11));
  EXPECT_EQ(read_file(dir.file("DISK1.IMG.boot-1.bak")), (std::vector<uint8_t>{1, 2, 3})) << "never overwritten";
  EXPECT_EQ(read_file(dir.file("DISK1.IMG.boot-2.bak")), bytes_of(0x22));
}

TEST(SectorBackupTest, CopiesCanGoToAFolderOfTheirOwn) {
  TempDir dir;
  fs::create_directory(dir.file("copies"));
  SectorBackupFiles backup(dir.file("copies"), "DISK1.IMG");
  ASSERT_TRUE(backup.keep(sector_of(0x33)));
  EXPECT_EQ(read_file(dir.file("copies/DISK1.IMG.boot-0.bak")), bytes_of(0x33));
}

TEST(SectorBackupTest, AFolderThatIsNotThereKeepsNothing) {
  TempDir dir;
  SectorBackupFiles missing(dir.file("none"), "DISK1.IMG");
  EXPECT_FALSE(missing.keep(sector_of(0x44)));
  EXPECT_FALSE(fs::exists(dir.file("none")));
}

TEST(SectorBackupTest, ACopyIsNoMoreOpenThanItsImage) {
  TempDir dir;
  for (const mode_t mode : {0600, 0640}) {
    const std::string image = dir.file("DISK" + std::to_string(mode) + ".IMG");
    write_file(image, {1});
    ASSERT_EQ(chmod(image.c_str(), mode), 0);
    ASSERT_TRUE(SectorBackupFiles::beside(image)->keep(sector_of(0x55)));
    struct stat st {};
    ASSERT_EQ(stat((image + ".boot-0.bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST(SectorBackupTest, ALinkInTheWayIsNotFollowed) {
  TempDir dir;
  write_file(dir.file("target"), {9});
  fs::create_symlink(dir.file("target"), dir.file("DISK1.IMG.boot-0.bak"));
  const auto backup = SectorBackupFiles::beside(dir.file("DISK1.IMG"));
  ASSERT_TRUE(backup->keep(sector_of(0x66)));
  EXPECT_EQ(read_file(dir.file("target")), (std::vector<uint8_t>{9}));
  EXPECT_EQ(read_file(dir.file("DISK1.IMG.boot-1.bak")), bytes_of(0x66));
}

}  // namespace
}  // namespace rs::test
