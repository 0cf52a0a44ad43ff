#include "host/backup_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "support/disk_images.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

FileOriginal original_of(std::vector<uint8_t> bytes, FileTimes times = {}) { return {std::move(bytes), times, std::nullopt}; }

HostPlace host_file(const std::string& path) {
  HostPlace place;
  place.path = path;
  return place;
}

HostPlace image_file(const std::string& image, int partition, uint64_t offset = 0) {
  HostPlace place;
  place.image = image;
  place.partition = partition;
  place.offset = offset;
  return place;
}

class BackupFolderTest : public ::testing::Test {
 protected:
  BackupFolderTest() {
    std::string error;
    folder = BackupFolder::open(dir.file("B"), error);
    EXPECT_TRUE(folder) << error;
    std::unique_ptr<char, void (*)(void*)> real(realpath(dir.file("B").c_str(), nullptr), std::free);
    root = real.get();
  }

  // Keeps the original and gives where it went; empty when it was not kept.
  std::string keep(const std::optional<HostPlace>& place, const DosPath& names, const FileOriginal& original) {
    std::string kept_at;
    std::string why;
    if (!folder->keep_file(place, names, original, kept_at, why)) {
      last_why = why;
      return {};
    }
    return kept_at;
  }

  TempDir dir;
  std::unique_ptr<BackupFolder> folder;
  std::string root;
  std::string last_why;
};

TEST_F(BackupFolderTest, ACopyMirrorsWhereItsFileLies) {
  const struct {
    const char* what;
    HostPlace place;
    DosPath names;
    const char* mirrored;
  } cases[] = {
      {"a host file", host_file("/home/ann/games/Long Name.com"), {"LONGNA~1.COM"}, "/home/ann/games/Long Name.com"},
      {"a file of a partition", image_file("/disks/hd.img", 1), {"GAMES", "X.COM"}, "/disks/hd.img/partition-1/GAMES/X.COM"},
      {"a file of a floppy", image_file("/disks/a.img", 0), {"X.COM"}, "/disks/a.img/X.COM"},
      {"a file system given by its offset", image_file("/disks/hd.img", 0, 32256), {"X.COM"},
       "/disks/hd.img/offset-32256/X.COM"},
      {"a DOS name in code page 437", image_file("/disks/a.img", 0), {"\x80T\x82.COM"}, "/disks/a.img/\u00c7T\u00e9.COM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string kept_at = keep(c.place, c.names, original_of({1, 2, 3}));
    EXPECT_EQ(kept_at, root + c.mirrored) << last_why;
    EXPECT_EQ(read_file(kept_at), (std::vector<uint8_t>{1, 2, 3}));
  }
}

TEST_F(BackupFolderTest, ANameAlreadyThereIsKeptAndTheCopyTakesTheNextNumber) {
  const HostPlace place = host_file("/games/X.COM");
  EXPECT_EQ(keep(place, {}, original_of({1})), root + "/games/X.COM");
  write_file(root + "/games/X.COM.1", {9});
  EXPECT_EQ(keep(place, {}, original_of({2})), root + "/games/X.COM.2");
  EXPECT_EQ(keep(place, {}, original_of({3})), root + "/games/X.COM.3");
  EXPECT_EQ(read_file(root + "/games/X.COM"), std::vector<uint8_t>{1});
  EXPECT_EQ(read_file(root + "/games/X.COM.1"), std::vector<uint8_t>{9});
  EXPECT_EQ(read_file(root + "/games/X.COM.2"), std::vector<uint8_t>{2});
}

TEST_F(BackupFolderTest, ACopyCarriesItsOriginalsTimes) {
  const HostFileTimes host_times{{946684800, 123456789}, {978307200, 5}};
  const std::string from_host = keep(host_file("/a/HOST.COM"), {}, original_of({1}, host_times));
  struct stat st {};
  ASSERT_EQ(stat(from_host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 946684800);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(st.st_atim.tv_sec, 978307200);
  EXPECT_EQ(st.st_atim.tv_nsec, 5);

  // 1994-06-15 13:45:58, local time, as a directory entry packs it.
  const DosFileStamp stamp{static_cast<uint16_t>((13 << 11) | (45 << 5) | 29),
                           static_cast<uint16_t>(((1994 - 1980) << 9) | (6 << 5) | 15)};
  const std::string from_image = keep(image_file("/d/a.img", 0), {"X.COM"}, original_of({1}, stamp));
  ASSERT_EQ(stat(from_image.c_str(), &st), 0);
  std::tm local{};
  localtime_r(&st.st_mtim.tv_sec, &local);
  EXPECT_EQ((std::vector{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec}),
            (std::vector{1994, 6, 15, 13, 45, 58}));
}

TEST_F(BackupFolderTest, WhatCannotBeMirroredSafelyIsNotKept) {
  fs::create_directories(dir.file("elsewhere"));
  fs::create_directories(root + "/linked");
  fs::create_symlink(dir.file("elsewhere"), root + "/linked/in");
  write_file(root + "/file", {7});
  const struct {
    const char* what;
    std::optional<HostPlace> place;
    DosPath names;
  } cases[] = {
      {"a drive no host file stands behind", std::nullopt, {"X.COM"}},
      {"a symbolic link on the way", host_file("/linked/in/X.COM"), {}},
      {"a file where a folder must be", host_file("/file/X.COM"), {}},
      {"a file of the backup folder itself", host_file(root + "/games/X.COM"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keep(c.place, c.names, original_of({1})), "");
    EXPECT_FALSE(last_why.empty());
  }
  EXPECT_TRUE(fs::is_empty(dir.file("elsewhere")));
  EXPECT_EQ(read_file(root + "/file"), std::vector<uint8_t>{7});
}

TEST_F(BackupFolderTest, SectorCopiesLieBesideTheMirroredImage) {
  std::array<uint8_t, SECTOR_BYTES> sector{};
  sector.fill(0x5A);
  ASSERT_TRUE(folder->keep_sector("/disks/hd.img", sector));
  ASSERT_TRUE(folder->keep_sector("/disks/hd.img", sector));
  EXPECT_EQ(read_file(root + "/disks/hd.img.boot-0.bak"), std::vector<uint8_t>(SECTOR_BYTES, 0x5A));
  EXPECT_TRUE(fs::exists(root + "/disks/hd.img.boot-1.bak"));
}

TEST_F(BackupFolderTest, TheFolderIsMadeWhenMissingAndAFileIsNoFolder) {
  std::string error;
  EXPECT_TRUE(BackupFolder::open(dir.file("new/deeper"), error)) << error;
  EXPECT_TRUE(fs::is_directory(dir.file("new/deeper")));
  write_file(dir.file("plain"), {1});
  EXPECT_FALSE(BackupFolder::open(dir.file("plain"), error));
  EXPECT_EQ(error, "--backup " + dir.file("plain") + ": cannot use the folder: Not a directory");
}

}  // namespace
}  // namespace rs::test
