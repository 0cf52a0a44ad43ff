// Repairs over a host folder that other programs use at the same time: each
// write-back replaces exactly the file that was read, or nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/folder/dos_attrib.h"
#include "host/folder/make_folder_drive.h"
#include "report/tallies.h"
#include "support/hooked_drive.h"
#include "support/host_tree.h"
#include "support/repair_cases.h"
#include "support/scan_fixture.h"
#include "support/test_bytes.h"

namespace rs::test {
namespace {

constexpr const char* REPAIRED = "  repaired, infections removed: 1\n";
constexpr const char* CHANGED = "  not written: the file changed during the scan\n";

// The same infection over hosts of different sizes, so that no two files
// are alike.
Infection infected(int i) {
  const RepairCase& c = repair_case("R55_row64");
  return infect(c, make_host(c.host, c.host_size + 16 * static_cast<size_t>(i)));
}

// A time long past, so that any later write gives the file another
// modification time.
void make_old(const std::string& path) {
  const timespec times[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Another program changes a byte of prog.com and gives the file its old
// modification time back: only the time of its status change tells.
void change_keeping_size_and_time(const HostTree& folder, const std::vector<uint8_t>&) {
  const int fd = open(folder.path("prog.com").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "X", 1, 10), 1);
  close(fd);
  make_old(folder.path("prog.com"));
}

class RepairHostFolderTest : public ScanTurnTest {
 protected:
  void mount(HookedDrive::Hook before_replace, HookedDrive::Hook before_close = {}) {
    std::string error;
    auto drive = make_host_folder_drive(tree.root(), false, error);
    ASSERT_TRUE(drive) << error;
    machine->dos.mount('D', std::make_unique<HookedDrive>(std::move(drive), std::move(before_replace),
                                                          std::move(before_close)));
  }

  void mount() { mount({}); }

  // A scan of drive D: with repairs, copied to the printer.
  void repair_scan() {
    printed_ = printer.text().size();
    scan("D:\\ -r -e -p");
  }

  // The result lines of the last scan's repairs, as the printer got them.
  std::vector<std::string> turn_results() const {
    std::vector<std::string> lines;
    const std::string& text = printer.text();
    for (size_t at = printed_; at < text.size();) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at + 1);
      if (line.rfind("  ", 0) == 0 && line.rfind("  found virus", 0) != 0) lines.push_back(line);
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  HostTree tree;

 private:
  size_t printed_ = 0;
};

// Another program creates and removes a long name that sorts before all the
// others while the scan runs, which changes the folder's listing under the
// walk at every write-back.
TEST_F(RepairHostFolderTest, RepairsLandOnTheFilesReadWhileAnotherProgramChangesTheFolder) {
  constexpr int FILES = 12;
  std::vector<std::vector<uint8_t>> expected;
  for (int i = 1; i <= FILES; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "long name %02d.com", i);
    const bool infect_it = i % 2 == 1;
    const Infection infection = infected(i);
    tree.write(name, infect_it ? infection.file : pattern_bytes(1000 + static_cast<size_t>(i), i));
    expected.push_back(infect_it ? infection.expected : pattern_bytes(1000 + static_cast<size_t>(i), i));
  }
  const std::string intruder = tree.path("long name 00.com");
  const auto intruder_bytes = pattern_bytes(777, 99);
  mount([&](const DosPath&) {
    if (tree.exists("long name 00.com")) {
      std::remove(intruder.c_str());
    } else {
      tree.write("long name 00.com", intruder_bytes);
    }
  });
  repair_scan();
  EXPECT_EQ(scan_tallies().infected, static_cast<uint32_t>(FILES / 2));
  for (int i = 1; i <= FILES; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "long name %02d.com", i);
    EXPECT_EQ(tree.read(name), expected[static_cast<size_t>(i - 1)]) << name;
  }
  if (tree.exists("long name 00.com")) {
    EXPECT_EQ(tree.read("long name 00.com"), intruder_bytes);
  }
  EXPECT_EQ(turn_results(), std::vector<std::string>(FILES / 2, REPAIRED));
}

// What another program does to the file after it was read, at the two
// moments of the write-back: before the replacement is opened, and just
// before it takes the old file's place.
TEST_F(RepairHostFolderTest, AFileChangedAfterItWasReadKeepsTheChange) {
  const std::vector<uint8_t> theirs = pattern_bytes(1500, 7);
  struct Case {
    const char* name;
    bool at_close;
    void (*act)(const HostTree& folder, const std::vector<uint8_t>& bytes);
  };
  const Case cases[] = {
      {"rewritten in place", false,
       [](const HostTree& folder, const std::vector<uint8_t>& bytes) {
         const int fd = open(folder.path("prog.com").c_str(), O_WRONLY | O_TRUNC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
         close(fd);
       }},
      {"replaced by another file", true,
       [](const HostTree& folder, const std::vector<uint8_t>& bytes) {
         folder.write("theirs.tmp", bytes);
         ASSERT_EQ(std::rename(folder.path("theirs.tmp").c_str(), folder.path("prog.com").c_str()), 0);
       }},
      {"grown at the end", true,
       [](const HostTree& folder, const std::vector<uint8_t>&) {
         const int fd = open(folder.path("prog.com").c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(write(fd, "x", 1), 1);
         close(fd);
       }},
      {"removed", true,
       [](const HostTree& folder, const std::vector<uint8_t>&) {
         ASSERT_EQ(std::remove(folder.path("prog.com").c_str()), 0);
       }},
      {"changed in place, its size and modification time put back", false, change_keeping_size_and_time},
      {"changed in place at the last moment, its size and modification time put back", true,
       change_keeping_size_and_time},
  };
  for (const auto& c : cases) {
    const Infection infection = infected(0);
    tree.write("prog.com", infection.file);
    make_old(tree.path("prog.com"));
    std::vector<uint8_t> after;
    HookedDrive::Hook act = [&](const DosPath&) {
      c.act(tree, theirs);
      after = tree.exists("prog.com") ? tree.read("prog.com") : std::vector<uint8_t>{};
    };
    c.at_close ? mount({}, act) : mount(act);
    repair_scan();
    EXPECT_EQ(turn_results(), std::vector<std::string>{CHANGED}) << c.name;
    EXPECT_EQ(tree.exists("prog.com") ? tree.read("prog.com") : std::vector<uint8_t>{}, after) << c.name;
    EXPECT_EQ(tree.names().size(), tree.exists("prog.com") ? 1u : 0u) << c.name << ": nothing left beside it";
    machine->dos.unmount('D');
  }
}

TEST_F(RepairHostFolderTest, AFileAnotherProgramIsRewritingIsLeftAlone) {
  const Infection infection = infected(0);
  tree.write("prog.com", infection.file);
  const int held = open(tree.path("prog.com").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  mount();
  repair_scan();
  EXPECT_EQ(turn_results(), std::vector<std::string>{"  not written: another program is rewriting it\n"});
  EXPECT_EQ(tree.read("prog.com"), infection.file);
  close(held);
  repair_scan();
  EXPECT_EQ(turn_results(), std::vector<std::string>{REPAIRED}) << "once the lock is given back";
  EXPECT_EQ(tree.read("prog.com"), infection.expected);
}

std::vector<uint8_t> attribute(const std::string& path, const char* name) {
  std::vector<uint8_t> value(256);
  const ssize_t length = getxattr(path.c_str(), name, value.data(), value.size());
  value.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return value;
}

TEST_F(RepairHostFolderTest, ExtendedAttributesAndTheAclStayWithTheRepairedFile) {
  const Infection infection = infected(0);
  tree.write("prog.com", infection.file, 0640);
  const std::string path = tree.path("prog.com");
  const std::vector<uint8_t> keep = {'y', 'e', 's'};
  if (setxattr(path.c_str(), "user.keepme", keep.data(), keep.size(), 0) != 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  const std::vector<uint8_t> acl = access_acl(4321);
  ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
  mount();
  repair_scan();
  EXPECT_EQ(turn_results(), std::vector<std::string>{REPAIRED});
  EXPECT_EQ(tree.read("prog.com"), infection.expected);
  EXPECT_EQ(attribute(path, "user.keepme"), keep);
  EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl);
  EXPECT_EQ(tree.mode("prog.com"), 0640u);
}

// The write-back clears a hidden, system and read-only file's attributes and
// sets them again, which moves the time of the file's last status change:
// changes the drive made itself are not another program's.
TEST_F(RepairHostFolderTest, AHiddenReadOnlyFileIsRepairedThroughItsOwnAttributeChanges) {
  const Infection infection = infected(0);
  tree.write("prog.com", infection.file, 0444);
  const std::string path = tree.path("prog.com");
  const std::vector<uint8_t> hidden_system = dos_attrib_encode({ATTR_HIDDEN | ATTR_SYSTEM, std::nullopt});
  if (setxattr(path.c_str(), DOS_ATTRIB_XATTR, hidden_system.data(), hidden_system.size(), 0) != 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  mount();
  repair_scan();
  EXPECT_EQ(turn_results(), std::vector<std::string>{REPAIRED});
  EXPECT_EQ(tree.read("prog.com"), infection.expected);
  const auto kept = dos_attrib_parse(attribute(path, DOS_ATTRIB_XATTR));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->attributes & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_READ_ONLY), ATTR_HIDDEN | ATTR_SYSTEM | ATTR_READ_ONLY);
  EXPECT_EQ(tree.mode("prog.com"), 0444u);
}

// A file with another name is replaced by a new file under the name the scan
// found; the other name, which may lie outside the drive, keeps the old file.
TEST_F(RepairHostFolderTest, AFileWithOtherNamesIsRepairedUnderItsOwnNameOnly) {
  const Infection infection = infected(0);
  tree.write("prog.com", infection.file);
  ASSERT_EQ(link(tree.path("prog.com").c_str(), tree.path("other.bin").c_str()), 0);
  mount();
  repair_scan();
  EXPECT_EQ(turn_results(),
            std::vector<std::string>{"  repaired, infections removed: 1; its other names keep the old bytes\n"});
  EXPECT_EQ(tree.read("prog.com"), infection.expected);
  EXPECT_EQ(tree.read("other.bin"), infection.file);
}

}  // namespace
}  // namespace rs::test
