#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/host_path_word.h"
#include "host/folder/make_folder_drive.h"
#include "host/images/image_file_kind.h"
#include "support/disk_images.h"
#include "support/dos_listing.h"
#include "support/fresh_pc.h"
#include "support/host_tree.h"

namespace rs::test {
namespace {

class HostPathWordTest : public FreshPc {
 protected:
  // The word after mounting, or nothing (and the error) when it failed.
  std::optional<std::string> mounted(std::string word) {
    PathWordMount mount;
    if (!mount_host_path_word(*machine, word, mount)) {
      last_error = mount.error;
      return std::nullopt;
    }
    EXPECT_EQ(mount.image.lines, std::vector<std::string>{});
    return word;
  }

  static std::vector<std::string> names(std::string_view pattern) { return dos_names(pattern); }

  HostTree tree;
  std::string last_error;
};

// Words the switches take whole stay switches, and a word that names
// nothing on the host is a DOS word, as typed at the prompt.
TEST_F(HostPathWordTest, DosWordsStayAsTheyAre) {
  for (const char* word : {"C:\\DOS", "\\", "X.COM", ".", "/", "-", "/s", "-a", "/a/d", "-a-d", "/A-D", "//", "/-",
                           "/a/", "/./", "/.", "/ad", "~TMP.COM", "~", "~no-such-user-here/x"}) {
    last_error = "none";
    EXPECT_EQ(mounted(word), word);
    EXPECT_EQ(last_error, "none") << word;
  }
  EXPECT_EQ(pc().dos.first_free_letter('D'), 'D');
}

// The switch reading takes "/" and "-" words whole even where the host has
// a folder of that name.
TEST_F(HostPathWordTest, ASwitchWordIsNoHostPathWhateverTheHostHolds) {
  for (const char* word : {"/tmp", "/tmp/", "/."}) {
    ASSERT_TRUE(std::filesystem::exists(word)) << word;
  }
  EXPECT_EQ(mounted("/tmp"), "D:\\") << "a path the switches do not take whole";
  EXPECT_EQ(mounted("/."), "/.");
  EXPECT_EQ(mounted("//"), "//");
}

// A word that only a host path starts so was meant as one: it stays as typed,
// and the user is told why.
TEST_F(HostPathWordTest, AHostPathThatNamesNothingStaysADosWordWithANote) {
  struct Case {
    std::string word;
    std::string note;
  };
  const Case cases[] = {
      {"./no-such-folder", "./no-such-folder: nothing on this machine has that name, so it is a DOS path"},
      {"../no-such-folder/x", "../no-such-folder/x: nothing on this machine has that name, so it is a DOS path"},
      {tree.path("missing.com"), ""},
      {"/ad", ""},
  };
  for (const auto& c : cases) {
    PathWordMount mount;
    std::string word = c.word;
    EXPECT_TRUE(mount_host_path_word(*machine, word, mount)) << c.word;
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(mount.error, "");
    EXPECT_EQ(mount.note, c.note);
  }
}

TEST_F(HostPathWordTest, AFolderBecomesTheRootOfTheNextFreeDrive) {
  tree.folder("games");
  tree.write("games/PLAY.EXE", {});
  EXPECT_EQ(mounted(tree.path("games")), "D:\\");
  EXPECT_EQ(names("D:\\*.*"), std::vector<std::string>{"PLAY.EXE"});
  EXPECT_EQ(mounted(tree.root()), "E:\\");
  EXPECT_EQ(names("E:\\*.*"), std::vector<std::string>{"GAMES"});

  const auto relative = std::filesystem::relative(tree.path("games"), std::filesystem::current_path()).string();
  const std::string word = relative.starts_with("../") ? relative : "./" + relative;
  EXPECT_EQ(mounted(word), "D:\\") << word;
}

TEST_F(HostPathWordTest, AFileIsReachedThroughADriveOverItsFolder) {
  tree.write("Long Name.com", {});
  tree.write("B.COM", {});
  // A program of exactly a floppy's size is still a program.
  tree.write("FLOPPY.COM", std::vector<uint8_t>(1'474'560));
  EXPECT_EQ(mounted(tree.path("Long Name.com")), "D:\\LONGNA~1.COM");
  EXPECT_EQ(mounted(tree.path("B.COM")), "D:\\B.COM");
  EXPECT_EQ(mounted(tree.path("FLOPPY.COM")), "D:\\FLOPPY.COM");
  EXPECT_EQ(pc().dos.first_free_letter('D'), 'E');
}

// A walk over the root folder would read every disk of the machine.
TEST_F(HostPathWordTest, TheRootFolderIsNeverMounted) {
  const char* old_home = std::getenv("HOME");
  const std::optional<std::string> saved = old_home ? std::optional<std::string>(old_home) : std::nullopt;
  setenv("HOME", "/", 1);
  for (const char* word : {"/etc/..", "/etc/../", "~/", "~/."}) {
    last_error.clear();
    EXPECT_FALSE(mounted(word)) << word;
    EXPECT_EQ(last_error, "the root folder / cannot be a drive; name a folder below it") << word;
  }
  if (saved) {
    setenv("HOME", saved->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  EXPECT_EQ(pc().dos.first_free_letter('D'), 'D');
}

TEST_F(HostPathWordTest, TildeIsTheHomeFolder) {
  tree.folder("docs");
  tree.write("docs/A.EXE", {});
  const char* old_home = std::getenv("HOME");
  const std::optional<std::string> saved = old_home ? std::optional<std::string>(old_home) : std::nullopt;
  setenv("HOME", tree.root().c_str(), 1);
  EXPECT_EQ(mounted("~/docs"), "D:\\");
  EXPECT_EQ(mounted("~/docs/A.EXE"), "D:\\A.EXE");
  if (saved) {
    setenv("HOME", saved->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

TEST_F(HostPathWordTest, WhatCannotBeMountedGivesOneErrorLine) {
  ASSERT_EQ(mkfifo(tree.path("pipe").c_str(), 0644), 0);
  tree.write("huge.dat", {});
  ASSERT_EQ(truncate(tree.path("huge.dat").c_str(), off_t{1} << 32), 0);
  for (const std::string& word : {tree.path("pipe"), tree.path("huge.dat")}) {
    last_error.clear();
    EXPECT_FALSE(mounted(word)) << word;
    EXPECT_NE(last_error.find(word), std::string::npos) << last_error;
    EXPECT_EQ(last_error.find('\n'), std::string::npos);
  }
}

TEST_F(HostPathWordTest, DiskImagesGoOnTheirOwnLetters) {
  TempDir images;
  const auto first = make_fat_image(images, "first.img", 1440);
  const auto second = make_fat_image(images, "second.ima", 720);
  const auto hard = make_hard_disk_image(images, "hard.img", 16);
  tool_put(images, first, "GAME.EXE", {'M', 'Z', 1, 2});
  tool_put(images, hard, "FORMAT.COM", {0xC3});
  EXPECT_EQ(mounted(first.path), "A:\\");
  EXPECT_EQ(mounted(second.path), "B:\\");
  EXPECT_EQ(mounted(hard.path), "D:\\");
  EXPECT_EQ(names("A:\\*.*"), std::vector<std::string>{"GAME.EXE"});
  EXPECT_EQ(names("D:\\*.*"), std::vector<std::string>{"FORMAT.COM"});
  EXPECT_FALSE(mounted(make_fat_image(images, "third.img", 360).path));
  EXPECT_NE(last_error.find("third.img"), std::string::npos) << last_error;
}

std::vector<uint8_t> with_boot_signature(size_t size) {
  std::vector<uint8_t> image(size);
  image[510] = 0x55;
  image[511] = 0xAA;
  return image;
}

std::vector<uint8_t> partitioned(size_t size, uint8_t status, uint32_t first_sector) {
  auto image = with_boot_signature(size);
  image[446] = status;
  image[446 + 4] = 0x06;  // FAT16
  for (int i = 0; i < 4; ++i) {
    image[446 + 8 + i] = static_cast<uint8_t>(first_sector >> (8 * i));
    image[446 + 12 + i] = static_cast<uint8_t>(2000 >> (8 * i));
  }
  return image;
}

// A FAT12 volume of 2048 sectors without a partition table.
std::vector<uint8_t> fat_boot_sector(size_t size) {
  auto image = with_boot_signature(size);
  const uint8_t start[] = {0xEB, 0x3C, 0x90, 'M', 'S',  'D', 'O', 'S', '5', '.', '0', 0x00, 0x02, 4, 1, 0,
                           2,    0x00, 0x02, 0x00, 0x08, 0xF8, 2, 0};
  std::copy(std::begin(start), std::end(start), image.begin());
  return image;
}

// The same boot sector, media descriptor F0h (a floppy's), in a file of
// this size.
std::vector<uint8_t> floppy_boot_sector(size_t size, bool jump = true) {
  auto image = fat_boot_sector(size);
  image[0x15] = 0xF0;
  if (!jump) image[0] = 0;
  return image;
}

TEST(ImageFileKind, ImagesAreToldFromFiles) {
  struct Case {
    const char* name;
    std::vector<uint8_t> content;
    DiskImageKind kind;
  };
  constexpr size_t MIB = 1 << 20;
  std::vector<uint8_t> mz(368'640);
  mz[0] = 'M';
  mz[1] = 'Z';
  const Case cases[] = {
      {"floppy.img", std::vector<uint8_t>(1'474'560), DiskImageKind::floppy},
      {"small.ima", std::vector<uint8_t>(368'640), DiskImageKind::floppy},
      {"FLOPPY.COM", std::vector<uint8_t>(1'474'560), DiskImageKind::none},
      {"floppy.exe", std::vector<uint8_t>(737'280), DiskImageKind::none},
      {"header.bin", mz, DiskImageKind::none},
      {"odd-size.img", std::vector<uint8_t>(1'474'561), DiskImageKind::none},
      {"disk.img", partitioned(MIB, 0x80, 63), DiskImageKind::hard_disk},
      {"DISK.EXE", partitioned(MIB, 0x80, 63), DiskImageKind::none},
      {"bad-status.img", partitioned(MIB, 0x12, 63), DiskImageKind::none},
      {"beyond-end.img", partitioned(MIB, 0x00, 4096), DiskImageKind::none},
      {"cut-inside-a-sector.img", partitioned(MIB + 1, 0x80, 63), DiskImageKind::hard_disk},
      {"superfloppy.img", fat_boot_sector(MIB), DiskImageKind::fixed_volume},
      {"superfloppy-cut.img", fat_boot_sector(100 * 1024 + 17), DiskImageKind::fixed_volume},
      {"floppy-cut.img", floppy_boot_sector(100 * 1024), DiskImageKind::floppy},
      {"floppy-odd.img", floppy_boot_sector(1'474'561), DiskImageKind::floppy},
      {"floppy-no-jump.img", floppy_boot_sector(100 * 1024, false), DiskImageKind::floppy},
      {"zeros.img", std::vector<uint8_t>(MIB), DiskImageKind::none},
      {"signature-only.img", with_boot_signature(MIB), DiskImageKind::none},
      {"tiny.com", {0xC3}, DiskImageKind::none},
  };
  HostTree tree;
  for (const auto& c : cases) {
    tree.write(c.name, c.content);
    EXPECT_EQ(image_file_kind(tree.path(c.name)), c.kind) << c.name;
  }
  tree.folder("dir.img");
  EXPECT_EQ(image_file_kind(tree.path("dir.img")), DiskImageKind::none);
}

}  // namespace
}  // namespace rs::test
