// Repairs that keep what they overwrite: the original of each file rewritten
// copied into a backup folder first, under a path that mirrors where it lies,
// and the date and time of the file rewritten kept on request; on host
// folders and inside FAT images.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/backup_folder.h"
#include "host/folder/make_folder_drive.h"
#include "host/images/image_drive.h"
#include "support/disk_images.h"
#include "support/host_tree.h"
#include "support/repair_cases.h"
#include "support/scan_fixture.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* REPAIRED = "  repaired, infections removed: 1\n";
constexpr const char* NOT_KEPT = "  not written: the original could not be copied to the backup folder\n";

std::string real_path(const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), std::free);
  return real ? real.get() : "";
}

timespec modified(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A host file's modification time as mdir shows an entry's: local, to the minute.
std::string minute_of(const timespec& time) {
  std::tm local{};
  localtime_r(&time.tv_sec, &local);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", &local);
  return text.data();
}

// The date and time mdir shows for a file of an image's root.
std::string stamp_of(const ToolImage& image, const std::string& name) {
  for (const auto& entry : tool_listing(image, "/")) {
    if (entry.name == name) return entry.stamp;
  }
  ADD_FAILURE() << name << " is not in the image";
  return {};
}

// A time long past, with nanoseconds, so that a kept time is told from a new one.
void make_old(const std::string& path) {
  const timespec times[2] = {{946684800, 250}, {946684800, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class RepairOriginalsTest : public ScanTurnTest {
 protected:
  void SetUp() override {
    ScanTurnTest::SetUp();
    std::string error;
    backup = BackupFolder::open(work.file("B"), error);
    ASSERT_TRUE(backup) << error;
    backup_root = real_path(work.file("B"));
    pc().host.set_original_keeper(backup.get());
    pc().disk.set_original_keeper(backup.get());
    // The DOS clock that dates what a FAT drive writes, far from any real time.
    pc().dos.set_clock([] { return DosDate{1995, 3, 4, 6}; });
    pc().dos.set_time_clock([] { return DosTime{10, 20, 30}; });
  }

  void mount_tree() {
    std::string error;
    auto drive = make_host_folder_drive(tree.root(), false, error);
    ASSERT_TRUE(drive) << error;
    machine->dos.mount('D', std::move(drive));
  }

  void mount_image(const ToolImage& image) {
    std::string note;
    ASSERT_TRUE(mount_disk_image(*machine, 'D', image.path, false, note)) << note;
  }

  // The repair's result lines of the last scan, from the printer copy.
  std::vector<std::string> turn_results() {
    std::vector<std::string> lines;
    const std::string text = printer.text().substr(printed_);
    printed_ = printer.text().size();
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at + 1);
      if (line.starts_with("  ") && !line.starts_with("  found virus")) lines.push_back(line);
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  // Where the copy of a file of an image lies in the backup folder.
  std::string image_copy(const ToolImage& image, const std::string& inside) const {
    return backup_root + fs::absolute(image.path).lexically_normal().string() + "/" + inside;
  }

  TempDir work;
  HostTree tree;
  std::unique_ptr<BackupFolder> backup;
  std::string backup_root;

 private:
  size_t printed_ = 0;
};

TEST_F(RepairOriginalsTest, OnAHostFolderEachOriginalIsCopiedWithItsTimes) {
  const Infection com = infect(repair_case("R55_row64"));
  const Infection exe = infect(repair_case("R1_row0_exe"));
  tree.folder("sub");
  tree.write("game.com", com.file);
  tree.write("sub/tool.exe", exe.file);
  make_old(tree.path("game.com"));
  mount_tree();
  scan("D:\\ -r -e -p");
  EXPECT_EQ(turn_results(), (std::vector<std::string>{REPAIRED, REPAIRED}));
  EXPECT_EQ(tree.read("game.com"), com.expected);
  EXPECT_EQ(tree.read("sub/tool.exe"), exe.expected);
  const std::string root = backup_root + real_path(tree.root());
  EXPECT_EQ(read_file(root + "/game.com"), com.file);
  EXPECT_EQ(read_file(root + "/sub/tool.exe"), exe.file);
  EXPECT_TRUE(same_time(modified(root + "/game.com"), timespec{946684800, 500}));
  EXPECT_FALSE(same_time(modified(tree.path("game.com")), timespec{946684800, 500})) << "the rewrite's own time";

  // Infected again and repaired again: the first copy stays, the second takes the next name.
  tree.write("game.com", com.file);
  scan("D:\\ -r -e -p");
  EXPECT_EQ(turn_results(), std::vector<std::string>{REPAIRED});
  EXPECT_EQ(read_file(root + "/game.com"), com.file);
  EXPECT_EQ(read_file(root + "/game.com.1"), com.file);
}

TEST_F(RepairOriginalsTest, OnAHostFolderAKeptDateIsTheOriginalsToTheNanosecond) {
  const Infection infection = infect(repair_case("R55_row64"));
  tree.write("game.com", infection.file, 0444);
  make_old(tree.path("game.com"));
  mount_tree();
  pc().dos.set_replacements_keep_dates(true);
  scan("D:\\ -r -e -p");
  EXPECT_EQ(turn_results(), std::vector<std::string>{REPAIRED});
  EXPECT_EQ(tree.read("game.com"), infection.expected);
  EXPECT_TRUE(same_time(modified(tree.path("game.com")), timespec{946684800, 500}));
  EXPECT_EQ(tree.mode("game.com") & 0777, 0444u);
  EXPECT_EQ(tree.names(), std::vector<std::string>{"game.com"});
}

// The folder where the copy must go is a file: the original cannot be kept,
// so the file is not rewritten.
TEST_F(RepairOriginalsTest, OnAHostFolderAFileWhoseOriginalCannotBeKeptStaysAsItWas) {
  const Infection infection = infect(repair_case("R55_row64"));
  tree.write("game.com", infection.file);
  const std::string mirrored = backup_root + real_path(tree.root());
  fs::create_directories(fs::path(mirrored).parent_path());
  write_file(mirrored, {1});
  mount_tree();
  scan("D:\\ -r -e -p");
  EXPECT_EQ(turn_results(), std::vector<std::string>{NOT_KEPT});
  EXPECT_EQ(tree.read("game.com"), infection.file);
  EXPECT_EQ(tree.names(), std::vector<std::string>{"game.com"});
}

// The copies themselves, scanned: found, and never rewritten.
TEST_F(RepairOriginalsTest, ACopyInTheBackupFolderIsNeverRewritten) {
  const Infection infection = infect(repair_case("R55_row64"));
  tree.write("game.com", infection.file);
  mount_tree();
  scan("D:\\ -r -e -p");
  std::string error;
  machine->dos.mount('E', make_host_folder_drive(work.file("B"), false, error));
  scan("E:\\ -r -e -p");
  EXPECT_EQ(turn_results(), (std::vector<std::string>{REPAIRED, NOT_KEPT}));
  EXPECT_EQ(read_file(backup_root + real_path(tree.path("game.com"))), infection.file);
}

TEST_F(RepairOriginalsTest, InAFloppyImageEachOriginalIsCopiedWithItsEntrysTime) {
  const Infection com = infect(repair_case("R55_row64"));
  const Infection exe = infect(repair_case("R1_row0_exe"));
  const ToolImage floppy = make_fat_image(work, "floppy.img", 1440);
  run_tool("mmd " + floppy.option() + " ::/SUB");
  tool_put(work, floppy, "GAME.COM", com.file);
  tool_put(work, floppy, "SUB/TOOL.EXE", exe.file);
  const std::string stamp = stamp_of(floppy, "GAME.COM");
  mount_image(floppy);
  scan("D:\\ -r -e -p");
  EXPECT_EQ(turn_results(), (std::vector<std::string>{REPAIRED, REPAIRED}));
  EXPECT_EQ(tool_content(floppy, "GAME.COM"), com.expected);
  EXPECT_EQ(read_file(image_copy(floppy, "GAME.COM")), com.file);
  EXPECT_EQ(read_file(image_copy(floppy, "SUB/TOOL.EXE")), exe.file);
  EXPECT_EQ(minute_of(modified(image_copy(floppy, "GAME.COM"))), stamp);
  EXPECT_EQ(stamp_of(floppy, "GAME.COM"), "1995-03-04 10:20") << "the DOS clock's time of the rewrite";
  std::string check;
  EXPECT_TRUE(tool_check(work, floppy, check)) << check;
}

TEST_F(RepairOriginalsTest, InAHardDiskImageTheCopyNamesThePartitionAndTheDateIsKept) {
  const Infection infection = infect(repair_case("R55_row64"));
  const ToolImage hard_disk = make_hard_disk_image(work, "hd.img", 16);
  tool_put(work, hard_disk, "GAME.COM", infection.file);
  const std::string stamp = stamp_of(hard_disk, "GAME.COM");
  mount_image(hard_disk);
  pc().dos.set_replacements_keep_dates(true);
  scan("D:\\ -r -e -p");
  EXPECT_EQ(turn_results(), std::vector<std::string>{REPAIRED});
  EXPECT_EQ(tool_content(hard_disk, "GAME.COM"), infection.expected);
  EXPECT_EQ(read_file(image_copy(hard_disk, "partition-1/GAME.COM")), infection.file);
  EXPECT_EQ(stamp_of(hard_disk, "GAME.COM"), stamp);
  std::string check;
  EXPECT_TRUE(tool_check(work, hard_disk, check)) << check;
}

}  // namespace
}  // namespace rs::test
