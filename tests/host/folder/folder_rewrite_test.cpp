// A host folder drive while its files are rewritten and other programs
// change the folder: names that stay put, temporary files nobody sees, and
// a listing that is not read again for every rewrite.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/folder/folder_drive.h"
#include "host/folder/folder_files.h"
#include "support/host_tree.h"
#include "support/test_bytes.h"

namespace rs::test {
namespace {

class FolderRewriteTest : public ::testing::Test {
 protected:
  std::unique_ptr<HostFolderDrive> open_drive(bool read_only = false) {
    std::string error;
    auto drive = HostFolderDrive::open_folder(tree.root(), read_only, error);
    EXPECT_TRUE(drive) << error;
    return drive;
  }

  static std::vector<std::string> dos_names(HostFolderDrive& drive) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(drive.list({}, entries), DosError::none);
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
  }

  static std::vector<uint8_t> content(HostFolderDrive& drive, const std::string& name, DosError& error) {
    std::unique_ptr<DosFile> file;
    error = drive.open({name}, OpenMode::read, file);
    if (error != DosError::none) return {};
    std::vector<uint8_t> all(1 << 16);
    size_t count = 0;
    error = file->read(all, count);
    all.resize(count);
    EXPECT_EQ(file->close(), DosError::none);
    return all;
  }

  static std::vector<uint8_t> content(HostFolderDrive& drive, const std::string& name) {
    DosError error = DosError::none;
    auto bytes = content(drive, name, error);
    EXPECT_EQ(error, DosError::none) << name;
    return bytes;
  }

  static DosError rewrite(HostFolderDrive& drive, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<DosFile> file;
    if (const DosError e = drive.open({name}, OpenMode::replace, file); e != DosError::none) return e;
    size_t count = 0;
    if (const DosError e = file->write(bytes, count); e != DosError::none) return e;
    return file->close();
  }

  HostTree tree;
};

TEST_F(FolderRewriteTest, AnAliasStaysWithItsFileWhenOtherNamesComeAndGo) {
  tree.write("long name b.com", pattern_bytes(100, 1));
  tree.write("long name c.com", pattern_bytes(100, 2));
  auto drive = open_drive();
  EXPECT_EQ(dos_names(*drive), (std::vector<std::string>{"LONGNA~1.COM", "LONGNA~2.COM"}));

  tree.write("long name a.com", pattern_bytes(100, 3));
  EXPECT_EQ(content(*drive, "LONGNA~1.COM"), pattern_bytes(100, 1));
  EXPECT_EQ(content(*drive, "LONGNA~2.COM"), pattern_bytes(100, 2));
  EXPECT_EQ(content(*drive, "LONGNA~3.COM"), pattern_bytes(100, 3)) << "a name that came later";

  ASSERT_EQ(std::remove(tree.path("long name b.com").c_str()), 0);
  tree.write("long name 0.com", pattern_bytes(100, 4));
  EXPECT_EQ(dos_names(*drive), (std::vector<std::string>{"LONGNA~4.COM", "LONGNA~3.COM", "LONGNA~2.COM"}));
  DosError error = DosError::none;
  content(*drive, "LONGNA~1.COM", error);
  EXPECT_EQ(error, DosError::file_not_found) << "the alias of a removed file is given to no other";
}

// While the new content is written it has no name in the folder; a signal
// that ends the program then leaves nothing behind.
TEST_F(FolderRewriteTest, ARewriteCutShortByASignalLeavesNothingBehind) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    tree.write("prog.com", pattern_bytes(5000, 1));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto drive = open_drive();
      std::unique_ptr<DosFile> file;
      if (drive->open({"PROG.COM"}, OpenMode::replace, file) != DosError::none) _exit(1);
      size_t count = 0;
      const auto bytes = pattern_bytes(4000, 2);
      if (file->write(bytes, count) != DosError::none) _exit(1);
      raise(number);
      _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << number << " status " << status;
    EXPECT_EQ(tree.names(), std::vector<std::string>{"prog.com"}) << "signal " << number;
    EXPECT_EQ(tree.read("prog.com"), pattern_bytes(5000, 1));
  }
}

TEST_F(FolderRewriteTest, ARewriteInProgressIsNeverListed) {
  tree.write("prog.com", pattern_bytes(5000, 1));
  auto drive = open_drive();
  std::unique_ptr<DosFile> file;
  ASSERT_EQ(drive->open({"PROG.COM"}, OpenMode::replace, file), DosError::none);
  size_t count = 0;
  ASSERT_EQ(file->write(pattern_bytes(4000, 2), count), DosError::none);
  EXPECT_EQ(dos_names(*drive), std::vector<std::string>{"PROG.COM"});
  EXPECT_EQ(tree.names(), std::vector<std::string>{"prog.com"});
  ASSERT_EQ(file->close(), DosError::none);
  EXPECT_EQ(tree.read("prog.com"), pattern_bytes(4000, 2));
}

// A process that has ended, for a temporary name of a run that was killed.
pid_t ended_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// A temporary file of a replacement carries the program's mark: the name,
// in an extended attribute, on a file of the user running the scan.
void mark_as_own(const HostTree& tree, const std::string& name) {
  ASSERT_EQ(setxattr(tree.path(name).c_str(), OWN_TEMPORARY_XATTR, name.data(), name.size(), 0), 0) << name;
}

// Only what the program provably made is left out of the listing, and only
// a rewrite in its folder removes it, once the run that made it is gone.
// Any other file is a file of the drive, whatever its name.
TEST_F(FolderRewriteTest, OnlyMarkedLeftoversAreHiddenAndOnlyARewriteRemovesThoseOfEndedRuns) {
  const std::string killed = ".retroscan-" + std::to_string(ended_process()) + "-0123abcd.tmp";
  const std::string running = ".retroscan-" + std::to_string(getpid()) + "-89abcdef.tmp";
  const std::string unmarked = ".retroscan-" + std::to_string(ended_process()) + "-00000000.tmp";
  const std::string other_mark = ".retroscan-" + std::to_string(ended_process()) + "-11111111.tmp";
  tree.write("prog.com", pattern_bytes(100, 1));
  for (const auto& name : {killed, running, unmarked, other_mark}) tree.write(name, pattern_bytes(100, 2));
  mark_as_own(tree, killed);
  mark_as_own(tree, running);
  ASSERT_EQ(setxattr(tree.path(other_mark).c_str(), OWN_TEMPORARY_XATTR, killed.data(), killed.size(), 0), 0);
  for (const bool read_only : {true, false}) {
    auto drive = open_drive(read_only);
    const std::vector<std::string> listed = dos_names(*drive);
    EXPECT_EQ(listed.size(), 3u) << "PROG.COM and the two files that are not the program's";
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "PROG.COM"), 1);
    EXPECT_EQ(tree.names().size(), 5u) << "listing removes nothing";
  }
  auto drive = open_drive();
  dos_names(*drive);
  ASSERT_EQ(rewrite(*drive, "PROG.COM", pattern_bytes(50, 3)), DosError::none);
  EXPECT_FALSE(tree.exists(killed)) << "the mark of an ended run";
  EXPECT_TRUE(tree.exists(running)) << "the file of a run still going";
  EXPECT_TRUE(tree.exists(unmarked));
  EXPECT_TRUE(tree.exists(other_mark)) << "a mark that names another file";
}

TEST_F(FolderRewriteTest, RewritesDoNotReadTheFolderAgain) {
  constexpr int FILES = 40;
  for (int i = 0; i < FILES; ++i) tree.write("long file name " + std::to_string(i) + ".com", pattern_bytes(300, i));
  auto drive = open_drive();
  const std::vector<std::string> names = dos_names(*drive);
  ASSERT_EQ(names.size(), static_cast<size_t>(FILES));
  const uint64_t reads = drive->folder_reads();
  for (const auto& name : names) {
    const auto bytes = content(*drive, name);
    ASSERT_EQ(rewrite(*drive, name, std::vector<uint8_t>(bytes.rbegin(), bytes.rend())), DosError::none) << name;
  }
  EXPECT_EQ(drive->folder_reads(), reads);
  EXPECT_EQ(dos_names(*drive), names);
  const auto first = pattern_bytes(300, 0);
  EXPECT_EQ(tree.read("long file name 0.com"), std::vector<uint8_t>(first.rbegin(), first.rend()));
}

}  // namespace
}  // namespace rs::test
