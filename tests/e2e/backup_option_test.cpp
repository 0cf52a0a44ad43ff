// Repairs that leave every original behind: --backup copies each file before
// its rewrite, --keep-dates keeps the rewritten file's date, and the JSON
// records say where each copy went.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/repair_cases.h"
#include "support/test_bytes.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The infected_file records of a JSON Lines file.
std::vector<json> infected_records(const std::string& path) {
  std::vector<json> found;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    const json record = json::parse(line);
    if (record["record"] == "infected_file") found.push_back(record);
  }
  return found;
}

// Every file under a folder, by its path from there.
std::vector<std::string> files_under(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class BackupOptionTest : public EndToEndTest {
 protected:
  // A hard-disk image with two infected programs, one in a folder, and two
  // files that are clean.
  ToolImage infected_disk() {
    const ToolImage disk = make_hard_disk_image(work, "hd.img", 16);
    run_tool("mmd " + disk.option() + " ::/SUB");
    tool_put(work, disk, "GAME.COM", com.file);
    tool_put(work, disk, "SUB/TOOL.EXE", exe.file);
    tool_put(work, disk, "NOTES.TXT", {'h', 'i'});
    tool_put(work, disk, "CLEAN.COM", pattern_bytes(900, 3));
    return disk;
  }

  const Infection com = infect(repair_case("R55_row64"));
  const Infection exe = infect(repair_case("R1_row0_exe"));
};

// The report goes into the folder the run started in, each original into B
// byte for byte, and the image is changed by the repairs alone: byte for
// byte what the same repairs make of a twin image without copies or report.
TEST_F(BackupOptionTest, AnImagesOriginalsAreKeptAndTheImageChangesOnlyByTheRepairs) {
  const ToolImage disk = infected_disk();
  ToolImage twin = disk;
  twin.path = work.file("twin.img");
  fs::copy_file(disk.path, twin.path);
  const BatchRun run = batch({"--json", work.file("run.jsonl"), "--keep-dates", "--drive", "C:=" + disk.path, "C:\\",
                              "-w", "-r", "--backup", "B"});
  ASSERT_EQ(run.status(), 3) << run.err();
  const BatchRun plain = batch({"--keep-dates", "--drive", "C:=" + twin.path, "C:\\", "-r"});
  ASSERT_EQ(plain.status(), 3) << plain.err();

  EXPECT_EQ(occurrences(report(), "  repaired, infections removed: 1\n"), 2u) << report();
  EXPECT_EQ(tool_content(disk, "GAME.COM"), com.expected);
  EXPECT_EQ(tool_content(disk, "SUB/TOOL.EXE"), exe.expected);
  EXPECT_TRUE(read_file(disk.path) == read_file(twin.path)) << "the copies and the report left no trace in the image";
  std::string check;
  EXPECT_TRUE(tool_check(work, disk, check)) << check;

  const std::string mirror = fs::absolute(disk.path).lexically_normal().relative_path().string() + "/partition-1/";
  EXPECT_EQ(files_under(c_drive.path("B")),
            (std::vector<std::string>{"RSBACKUP.TAG", mirror + "GAME.COM", mirror + "SUB/TOOL.EXE"}));
  EXPECT_EQ(read_file(c_drive.path("B/" + mirror + "GAME.COM")), com.file);
  EXPECT_EQ(read_file(c_drive.path("B/" + mirror + "SUB/TOOL.EXE")), exe.file);

  const auto records = infected_records(work.file("run.jsonl"));
  ASSERT_EQ(records.size(), 2u);
  const std::string backup_root = fs::canonical(c_drive.path("B")).string() + "/";
  EXPECT_EQ(records[0]["repair"], json({{"result", "repaired"}, {"passes", 1}, {"backup", backup_root + mirror + "GAME.COM"}}));
  EXPECT_EQ(records[1]["repair"]["backup"], backup_root + mirror + "SUB/TOOL.EXE");
}

TEST_F(BackupOptionTest, OnAHostFolderTheCopyAndTheRepairedFileKeepTheOriginalsTime) {
  c_drive.write("game.com", com.file);
  const timespec old[2] = {{946684800, 0}, {946684800, 700}};
  ASSERT_EQ(utimensat(AT_FDCWD, c_drive.path("game.com").c_str(), old, 0), 0);
  Infection only_virus{{}, {}, 0};
  for (int i = 0; i < 2; ++i) only_virus = infect(repair_case("R3_row2"), only_virus.file);
  c_drive.write("only.com", only_virus.file);
  const std::string folder = work.file("B");
  const BatchRun run = batch({"--json", work.file("run.jsonl"), "--backup", folder, "--keep-dates", "C:\\", "-r"});
  ASSERT_EQ(run.status(), 3) << run.err();

  const std::string copy = fs::canonical(folder).string() + fs::canonical(c_drive.path("game.com")).string();
  EXPECT_EQ(c_drive.read("game.com"), com.expected);
  EXPECT_EQ(read_file(copy), com.file);
  for (const std::string& path : {c_drive.path("game.com"), copy}) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 946684800) << path;
    EXPECT_EQ(st.st_mtim.tv_nsec, 700) << path;
  }
  EXPECT_EQ(c_drive.read("only.com"), only_virus.file);
  EXPECT_EQ(files_under(folder).size(), 2u) << "the tag, and no copy of a file that was not rewritten";

  const auto records = infected_records(work.file("run.jsonl"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["repair"]["backup"], copy);
  EXPECT_EQ(records[1]["repair"], json({{"result", "only_virus"},
                                        {"passes", 2},
                                        {"reason", "the file holds nothing but the virus"},
                                        {"backup", nullptr}}));
}

// A drive that refuses every change rewrites nothing, so nothing of it is copied.
TEST_F(BackupOptionTest, AWriteProtectedDriveGetsNoCopies) {
  c_drive.write("game.com", com.file);
  const std::string folder = work.file("B");
  const BatchRun run = batch({"--printer", printer_path(), "--backup", folder, "--drive", "C:=" + c_drive.root() + ":ro",
                              "C:\\", "-r", "-p"});
  ASSERT_EQ(run.status(), 3) << run.err();
  EXPECT_TRUE(contains(printer_output(), "  repaired copy could not be written\n")) << printer_output();
  EXPECT_EQ(c_drive.read("game.com"), com.file);
  EXPECT_EQ(files_under(folder), std::vector<std::string>{"RSBACKUP.TAG"});
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A copy is no easier to read than its original: a host file's copy has its
// permission bits (and, made by root, its owner), a copy of a file in an
// image those of the image; the folders the run makes are its user's alone.
TEST_F(BackupOptionTest, CopiesAreNoMoreOpenThanTheirOriginals) {
  c_drive.write("game.com", com.file, 0600);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(c_drive.path("game.com").c_str(), 4321, 4322), 0);
  }
  const ToolImage disk = make_fat_image(work, "floppy.img", 1440);
  tool_put(work, disk, "GAME.COM", com.file);
  ASSERT_EQ(chmod(disk.path.c_str(), 0640), 0);
  const std::string folder = work.file("B");
  ASSERT_EQ(batch({"--backup", folder, "--drive", "A:=" + disk.path, "C:\\", "A:\\", "-r"}).status(), 3);

  const std::string kept = fs::canonical(folder).string();
  const std::string host_copy = kept + fs::canonical(c_drive.path("game.com")).string();
  const std::string image_copy = kept + fs::canonical(disk.path).string() + "/GAME.COM";
  EXPECT_EQ(read_file(host_copy), com.file);
  EXPECT_EQ(mode_of(host_copy), 0600u);
  EXPECT_EQ(read_file(image_copy), com.file);
  EXPECT_EQ(mode_of(image_copy), 0640u);
  if (root) {
    struct stat st {};
    ASSERT_EQ(stat(host_copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  for (fs::path made = fs::path(host_copy).parent_path(); made.string().size() >= kept.size(); made = made.parent_path()) {
    EXPECT_EQ(mode_of(made.string()), 0700u) << made;
  }
}

// An ACL may let users read the original whom its permission bits do not
// name; the copy, which carries no ACL, is its owner's alone.
TEST_F(BackupOptionTest, TheCopyOfAFileWithAnAclIsItsOwnersAlone) {
  c_drive.write("game.com", com.file, 0640);
  const std::vector<uint8_t> acl = access_acl(4321);
  if (setxattr(c_drive.path("game.com").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no ACLs here";
  }
  const std::string folder = work.file("B");
  ASSERT_EQ(batch({"--backup", folder, "C:\\", "-r"}).status(), 3);
  const std::string copy = fs::canonical(folder).string() + fs::canonical(c_drive.path("game.com")).string();
  EXPECT_EQ(read_file(copy), com.file);
  EXPECT_EQ(mode_of(copy), 0600u);
}

TEST_F(BackupOptionTest, ABackupFolderThatCannotBeMadeStopsTheRunBeforeItStarts) {
  write_file(work.file("plain"), {1});
  c_drive.write("game.com", com.file);
  const BatchRun run = batch({"--backup", work.file("plain"), "C:\\", "-r"});
  EXPECT_EQ(run.status(), 2);
  EXPECT_EQ(run.err(), "retroscan: --backup " + work.file("plain") + ": cannot use the folder: Not a directory\n");
  EXPECT_EQ(c_drive.read("game.com"), com.file);
}

// The folder --backup makes carries a tag; a later run with -r over a tree
// that holds it finds the copies, infected as they are, and leaves them byte
// for byte, saying once why.
TEST_F(BackupOptionTest, CopiesKeptInTheTreeAreNeverRepairedByALaterRun) {
  c_drive.folder("games");
  c_drive.write("games/game.com", com.file);
  ASSERT_EQ(batch({"--backup", "B", "C:\\", "-r"}).status(), 3);
  ASSERT_TRUE(c_drive.exists("B/RSBACKUP.TAG"));
  const std::string tag = text_file(c_drive.path("B/RSBACKUP.TAG"));
  EXPECT_EQ(tag.substr(0, tag.find('\n')), "Signature: retroscan folder of originals kept before repairs");
  EXPECT_EQ(c_drive.read("games/game.com"), com.expected);
  std::vector<std::vector<uint8_t>> before;
  const std::vector<std::string> kept = files_under(c_drive.path("B"));
  for (const auto& name : kept) before.push_back(c_drive.read("B/" + name));

  const std::string records = work.file("again.jsonl");
  const BatchRun again = batch({"--json", records, "C:\\", "-r"});
  EXPECT_EQ(again.status(), 3) << "the copy is found";
  EXPECT_EQ(files_under(c_drive.path("B")), kept);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(c_drive.read("B/" + kept[i]), before[i]) << kept[i];
  EXPECT_EQ(occurrences(again.err(), "a folder of copies kept by --backup"), 1u) << again.err();
  const auto infected = infected_records(records);
  ASSERT_EQ(infected.size(), 1u);
  EXPECT_EQ(infected[0]["repair"]["result"], "in_backup_folder");
  EXPECT_EQ(infected[0]["repair"]["reason"], "the file lies in a folder of copies kept by --backup");
}

TEST_F(BackupOptionTest, AFolderOfOtherFilesInsideTheTreeIsRefusedAsTheBackupFolder) {
  c_drive.write("game.com", com.file);
  c_drive.folder("letters");
  c_drive.write("letters/aunt.txt", {'h', 'i'});
  const BatchRun refused = batch({"--backup", "letters", "C:\\", "-r"});
  EXPECT_EQ(refused.status(), 2);
  EXPECT_EQ(refused.err(), "retroscan: --backup " + fs::canonical(c_drive.path("letters")).string() +
                               ": the folder lies inside " + fs::canonical(c_drive.root()).string() +
                               ", which is scanned and may be repaired, and it holds files but no RSBACKUP.TAG: give "
                               "a folder outside it, or an empty one\n");
  EXPECT_EQ(c_drive.read("game.com"), com.file);
  EXPECT_FALSE(c_drive.exists("letters/RSBACKUP.TAG"));

  // Outside every drive such a folder is taken, and tagged; an empty one
  // inside the tree too.
  const std::string outside = work.file("kept");
  fs::create_directories(outside);
  write_file(outside + "/older.txt", {'o'});
  ASSERT_EQ(batch({"--backup", outside, "C:\\", "-r"}).status(), 3);
  EXPECT_TRUE(fs::exists(outside + "/RSBACKUP.TAG"));
  c_drive.write("game.com", com.file);
  c_drive.folder("empty");
  ASSERT_EQ(batch({"--backup", "empty", "C:\\", "-r"}).status(), 3);
  EXPECT_TRUE(c_drive.exists("empty/RSBACKUP.TAG"));
}

}  // namespace
}  // namespace rs::test
