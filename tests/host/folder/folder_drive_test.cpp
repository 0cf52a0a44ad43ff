#include "host/folder/make_folder_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/folder/dos_attrib.h"
#include "host/folder/folder_drive.h"
#include "support/dos_listing.h"
#include "support/host_tree.h"
#include "support/pc_fixture.h"

namespace rs::test {
namespace {

using Listed = ListedEntry;

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class HostFolderDriveTest : public PcTest {
 protected:
  void mount(char letter = 'D', bool read_only = false, const std::string& folder = {}) {
    std::string error;
    auto drive = make_host_folder_drive(folder.empty() ? tree.root() : folder, read_only, error);
    ASSERT_TRUE(drive) << error;
    pc().dos.mount(letter, std::move(drive));
  }

  static std::vector<Listed> listing(std::string_view pattern) { return dos_listing(pattern); }
  static std::vector<std::string> names(std::string_view pattern) { return dos_names(pattern); }

  // The whole content of a DOS file, read in blocks as the file image reads.
  std::optional<std::vector<uint8_t>> content(std::string_view path) {
    uint16_t handle = 0;
    if (pc().dos.open(path, OpenMode::read, handle) != DosError::none) return std::nullopt;
    std::vector<uint8_t> all;
    std::vector<uint8_t> block(16384);
    size_t count = 0;
    while (pc().dos.read(handle, block, count) == DosError::none && count > 0) {
      all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
    }
    EXPECT_EQ(pc().dos.close(handle), DosError::none);
    return all;
  }

  DosError write_file(std::string_view path, OpenMode mode, std::string_view text, uint16_t& handle) {
    if (auto e = pc().dos.open(path, mode, handle); e != DosError::none) return e;
    size_t count = 0;
    const auto data = bytes_of(text);
    if (auto e = pc().dos.write(handle, data, count); e != DosError::none) return e;
    EXPECT_EQ(count, data.size());
    return DosError::none;
  }

  // Temporary files of a replacement left in a folder.
  std::vector<std::string> leftovers(std::string_view folder = "") {
    std::vector<std::string> found;
    for (const auto& name : tree.names(folder)) {
      if (name.starts_with(".retroscan-")) found.push_back(name);
    }
    return found;
  }

  bool user_xattrs_work() {
    tree.write("xattr-probe", {});
    const std::string path = tree.path("xattr-probe");
    const bool works = setxattr(path.c_str(), "user.probe", "1", 1, 0) == 0 || errno != ENOTSUP;
    unlink(path.c_str());
    return works;
  }

  HostTree tree;
};

TEST_F(HostFolderDriveTest, ListsEveryEntryInHostByteOrderWithShortNames) {
  tree.write("COMMAND.COM", {1, 2, 3});
  tree.write("README.TXT", bytes_of("upper"));
  tree.write("readme.txt", bytes_of("lower"));
  tree.write("Long File Name.text", {});
  tree.write(".hidden", {});
  tree.write("two.dots.exe", {});
  tree.write("space name.com", {});
  tree.write("\xC3\xBC" "ber.exe", {});
  tree.write("ro.exe", {}, 0444);
  tree.folder("sub");
  tree.write("sub/inner.com", std::vector<uint8_t>(5000));
  mount();
  const std::vector<Listed> expected = {
      {"HIDDEN~1", ATTR_ARCHIVE},        {"COMMAND.COM", ATTR_ARCHIVE},  {"LONGFI~1.TEX", ATTR_ARCHIVE},
      {"README.TXT", ATTR_ARCHIVE},      {"README~1.TXT", ATTR_ARCHIVE}, {"RO.EXE", ATTR_ARCHIVE | ATTR_READ_ONLY},
      {"SPACEN~1.COM", ATTR_ARCHIVE},    {"SUB", ATTR_DIRECTORY},        {"TWODOT~1.EXE", ATTR_ARCHIVE},
      {"_BER~1.EXE", ATTR_ARCHIVE},
  };
  EXPECT_EQ(listing("D:\\*.*"), expected);
  EXPECT_EQ(listing("D:\\SUB\\*.*"),
            (std::vector<Listed>{{".", ATTR_DIRECTORY}, {"..", ATTR_DIRECTORY}, {"INNER.COM", ATTR_ARCHIVE}}));
  EXPECT_EQ(names("D:\\*.COM"), (std::vector<std::string>{"COMMAND.COM", "SPACEN~1.COM"}));

  FindRecord record;
  pc().dos.set_dta(&record);
  ASSERT_EQ(pc().dos.find_first("d:\\sub\\inner.com", 0xFFFF), DosError::none);
  EXPECT_EQ(record.size(), 5000u);
}

// A listing long enough to come in several pieces gives each entry whose
// DOS name is not its host name that host name beside it.
TEST_F(HostFolderDriveTest, EntriesKeepTheirHostNamesWhereTheDosNameDiffers) {
  std::vector<std::string> hosts = {"PLAIN.TXT", "lower.txt"};
  for (int i = 0; i < 1200; ++i) hosts.push_back("File Number " + std::to_string(i) + ".txt");
  for (const auto& name : hosts) tree.write(name, {});
  std::string error;
  auto drive = make_host_folder_drive(tree.root(), true, error);
  ASSERT_TRUE(drive) << error;
  std::vector<DirEntry> entries;
  ASSERT_EQ(drive->list({}, entries), DosError::none);
  std::vector<std::string> own;
  for (const auto& entry : entries) {
    EXPECT_NE(entry.own_name, entry.name);
    own.push_back(entry.own_name.empty() ? entry.name : entry.own_name);
  }
  std::sort(own.begin(), own.end());
  std::sort(hosts.begin(), hosts.end());
  EXPECT_EQ(own, hosts);
}

TEST_F(HostFolderDriveTest, NamesAreCaseInsensitiveAndAliasesOpenTheirFiles) {
  tree.write("README.TXT", bytes_of("upper"));
  tree.write("readme.txt", bytes_of("lower"));
  tree.write("Long File Name.text", bytes_of("long"));
  tree.folder("Mixed");
  tree.write("Mixed/Prog.Com", bytes_of("prog"));
  mount();
  EXPECT_EQ(content("D:\\readme.txt"), bytes_of("upper"));
  EXPECT_EQ(content("D:\\README~1.TXT"), bytes_of("lower"));
  EXPECT_EQ(content("d:\\longfi~1.tex"), bytes_of("long"));
  EXPECT_EQ(content("D:\\MIXED\\PROG.COM"), bytes_of("prog"));
  EXPECT_FALSE(content("D:\\Long File Name.text"));
}

TEST_F(HostFolderDriveTest, AliasesAreTheSameOnEveryDriveOverTheSameContent) {
  const std::vector<std::string> host = {"Zeta file.txt", "alpha long name.txt", "Alpha Long Name.txt",
                                         "alpha long name.TXT", ".profile", "\xE2\x82\xAC uro.com"};
  for (const auto& name : host) tree.write(name, {});
  // The same names made in the opposite order in another folder.
  HostTree other;
  for (auto it = host.rbegin(); it != host.rend(); ++it) other.write(*it, {});
  mount('D');
  mount('E');
  mount('F', false, other.root());
  const auto on_d = names("D:\\*.*");
  EXPECT_EQ(on_d.size(), host.size());
  EXPECT_EQ(names("E:\\*.*"), on_d);
  EXPECT_EQ(names("F:\\*.*"), on_d);
  EXPECT_EQ(names("D:\\*.*"), on_d);
  for (const auto& name : on_d) EXPECT_TRUE(dos_valid_name(name)) << name;
}

TEST_F(HostFolderDriveTest, DatesAndTimesComeFromTheModificationTime) {
  tree.write("OLD.COM", {});
  tree.write("ANCIENT.COM", {});
  std::tm when{};
  when.tm_year = 94;
  when.tm_mon = 5;
  when.tm_mday = 15;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 31;
  when.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, tree.path("OLD.COM").c_str(), times, 0), 0);
  const timespec before_dos[2] = {{86400 * 365, 0}, {86400 * 365, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, tree.path("ANCIENT.COM").c_str(), before_dos, 0), 0);
  mount();
  FindRecord record;
  pc().dos.set_dta(&record);
  ASSERT_EQ(pc().dos.find_first("D:\\OLD.COM", 0), DosError::none);
  EXPECT_EQ(record.bytes[FindRecord::TIME] | record.bytes[FindRecord::TIME + 1] << 8, (13 << 11) | (45 << 5) | 15);
  EXPECT_EQ(record.bytes[FindRecord::DATE] | record.bytes[FindRecord::DATE + 1] << 8, (14 << 9) | (6 << 5) | 15);
  ASSERT_EQ(pc().dos.find_first("D:\\ANCIENT.COM", 0), DosError::none);
  EXPECT_EQ(record.bytes[FindRecord::DATE] | record.bytes[FindRecord::DATE + 1] << 8, (1 << 5) | 1);
}

TEST_F(HostFolderDriveTest, PathsNeverLeaveTheFolder) {
  HostTree outside;
  outside.write("secret.com", bytes_of("secret"));
  outside.folder("dir");
  tree.folder("sub");
  tree.write("sub/x.com", bytes_of("inside"));
  tree.link("out.com", outside.path("secret.com"));
  tree.link("outdir", outside.path("dir"));
  tree.link("sub/rel.com", "../../" + outside.root().substr(outside.root().rfind('/') + 1) + "/secret.com");
  tree.link("sub/back.com", "../sub/x.com");
  tree.link("abs.com", tree.path("sub/x.com"));
  tree.link("sublink", "sub");
  tree.link("dangling.com", "nowhere.com");
  mount();
  EXPECT_EQ(names("D:\\*.*"), (std::vector<std::string>{"ABS.COM", "SUB", "SUBLINK"}));
  EXPECT_EQ(names("D:\\SUB\\*.*"), (std::vector<std::string>{".", "..", "BACK.COM", "X.COM"}));
  EXPECT_EQ(names("D:\\SUBLINK\\*.*"), (std::vector<std::string>{".", "..", "BACK.COM", "X.COM"}));
  EXPECT_EQ(content("D:\\ABS.COM"), bytes_of("inside"));
  EXPECT_EQ(content("D:\\SUB\\BACK.COM"), bytes_of("inside"));
  EXPECT_EQ(content("D:\\..\\..\\SUB\\X.COM"), bytes_of("inside"));

  for (const char* path : {"D:\\OUT.COM", "D:\\SUB\\REL.COM", "D:\\OUTDIR\\X", "D:\\DANGLING.COM"}) {
    uint16_t attributes = 0;
    EXPECT_NE(pc().dos.get_attributes(path, attributes), DosError::none) << path;
    EXPECT_FALSE(content(path)) << path;
    uint16_t handle = 0;
    EXPECT_NE(pc().dos.open(path, OpenMode::create, handle), DosError::none) << path;
    EXPECT_NE(pc().dos.open(path, OpenMode::replace, handle), DosError::none) << path;
    EXPECT_NE(pc().dos.set_attributes(path, ATTR_READ_ONLY), DosError::none) << path;
  }
  EXPECT_EQ(outside.read("secret.com"), bytes_of("secret"));
  EXPECT_EQ(outside.mode("secret.com"), 0644u);
  EXPECT_EQ(outside.names("dir"), std::vector<std::string>{});
}

TEST_F(HostFolderDriveTest, LinkLoopsAreLeftOutAndNothingSpins) {
  tree.folder("sub");
  tree.write("sub/x.com", {});
  tree.link("self", ".");
  tree.link("sub/up", "..");
  tree.link("sub/up2", "../sub");
  tree.link("ping", "pong");
  tree.link("pong", "ping");
  tree.folder("a");
  tree.folder("b");
  tree.link("a/tob", "../b");
  tree.link("b/toa", "../a");
  mount();
  EXPECT_EQ(names("D:\\*.*"), (std::vector<std::string>{"A", "B", "SUB"}));
  EXPECT_EQ(names("D:\\SUB\\*.*"), (std::vector<std::string>{".", "..", "X.COM"}));
  // b is entered through a's link once; its link back to a would close the circle.
  EXPECT_EQ(names("D:\\A\\TOB\\*.*"), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(names("D:\\B\\*.*"), (std::vector<std::string>{".", "..", "TOA"}));
  uint16_t attributes = 0;
  EXPECT_NE(pc().dos.get_attributes("D:\\A\\TOB\\TOA", attributes), DosError::none);
  EXPECT_NE(pc().dos.get_attributes("D:\\PING", attributes), DosError::none);
  EXPECT_NE(pc().dos.get_attributes("D:\\SELF\\SUB", attributes), DosError::none);
}

TEST_F(HostFolderDriveTest, DeepChainsResolve) {
  std::string relative;
  std::string dos = "D:";
  for (int level = 0; level < 40; ++level) {
    const std::string name = "level" + std::to_string(level);
    relative += (relative.empty() ? "" : "/") + name;
    dos += "\\" + name;
    tree.folder(relative);
  }
  tree.write(relative + "/deep.com", bytes_of("deep"));
  mount();
  EXPECT_EQ(names(dos + "\\*.*"), (std::vector<std::string>{".", "..", "DEEP.COM"}));
  EXPECT_EQ(content(dos + "\\DEEP.COM"), bytes_of("deep"));
}

TEST_F(HostFolderDriveTest, WhatADosDiskCannotHoldIsLeftOut) {
  tree.write("small.com", {});
  tree.write("huge.dat", {});
  ASSERT_EQ(truncate(tree.path("huge.dat").c_str(), off_t{1} << 32), 0);
  ASSERT_EQ(mkfifo(tree.path("pipe.com").c_str(), 0644), 0);
  mount();
  EXPECT_EQ(names("D:\\*.*"), std::vector<std::string>{"SMALL.COM"});
  EXPECT_FALSE(content("D:\\HUGE.DAT"));
  EXPECT_FALSE(content("D:\\PIPE.COM"));
  uint16_t handle = 0;
  EXPECT_NE(pc().dos.open("D:\\PIPE.COM", OpenMode::create, handle), DosError::none);
}

// The files of a folder just listed are opened from the listing; what took a
// listed name's place since is looked at afresh, with every check.
TEST_F(HostFolderDriveTest, ANameThatChangedSinceTheListingIsLookedUpAgain) {
  HostTree outside;
  outside.write("secret.com", bytes_of("secret"));
  tree.folder("sub");
  tree.write("sub/x.com", bytes_of("inside"));
  for (const char* name : {"a.com", "b.com", "c.com", "d.com", "e.com"}) tree.write(name, bytes_of("listed"));
  mount();
  ASSERT_EQ(names("D:\\*.*"), (std::vector<std::string>{"A.COM", "B.COM", "C.COM", "D.COM", "E.COM", "SUB"}));
  ASSERT_EQ(unlink(tree.path("a.com").c_str()), 0);
  tree.link("a.com", outside.path("secret.com"));
  ASSERT_EQ(unlink(tree.path("b.com").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.path("b.com").c_str(), 0644), 0);
  ASSERT_EQ(unlink(tree.path("c.com").c_str()), 0);
  tree.link("c.com", "sub/x.com");
  ASSERT_EQ(unlink(tree.path("d.com").c_str()), 0);
  tree.write("e.com", bytes_of("written since"));

  EXPECT_FALSE(content("D:\\A.COM"));
  EXPECT_FALSE(content("D:\\D.COM"));
  EXPECT_EQ(content("D:\\C.COM"), bytes_of("inside"));
  EXPECT_EQ(content("D:\\E.COM"), bytes_of("written since"));
  // A pipe in a listed file's place is opened without waiting, and gives
  // nothing.
  uint16_t handle = 0;
  if (pc().dos.open("D:\\B.COM", OpenMode::read, handle) == DosError::none) {
    std::vector<uint8_t> block(16);
    size_t count = 0;
    EXPECT_NE(pc().dos.read(handle, block, count), DosError::none);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(pc().dos.close(handle), DosError::none);
  }
  EXPECT_EQ(outside.read("secret.com"), bytes_of("secret"));
}

TEST_F(HostFolderDriveTest, ReadOnlyComesFromTheWritePermission) {
  tree.write("A.COM", bytes_of("a"), 0640);
  mount();
  uint16_t attributes = 0;
  ASSERT_EQ(pc().dos.get_attributes("D:\\A.COM", attributes), DosError::none);
  EXPECT_EQ(attributes, ATTR_ARCHIVE);

  ASSERT_EQ(pc().dos.set_attributes("D:\\A.COM", ATTR_READ_ONLY | ATTR_ARCHIVE), DosError::none);
  EXPECT_EQ(tree.mode("A.COM"), 0440u);
  ASSERT_EQ(pc().dos.get_attributes("D:\\A.COM", attributes), DosError::none);
  EXPECT_EQ(attributes, ATTR_READ_ONLY | ATTR_ARCHIVE);
  uint16_t handle = 0;
  EXPECT_EQ(pc().dos.open("D:\\A.COM", OpenMode::replace, handle), DosError::access_denied);
  EXPECT_EQ(pc().dos.open("D:\\A.COM", OpenMode::create, handle), DosError::access_denied);
  EXPECT_EQ(content("D:\\A.COM"), bytes_of("a"));

  ASSERT_EQ(pc().dos.set_attributes("D:\\A.COM", 0), DosError::none);
  EXPECT_EQ(tree.mode("A.COM"), 0640u);
  EXPECT_EQ(pc().dos.set_attributes("D:\\", 0), DosError::access_denied);
}

TEST_F(HostFolderDriveTest, HiddenAndSystemComeFromTheDosAttribXattr) {
  if (!user_xattrs_work()) GTEST_SKIP() << "the temporary folder takes no user extended attributes";
  tree.write("TEXT.COM", {});
  tree.write("BLOB.COM", {});
  tree.write("PLAIN.COM", {});
  tree.folder("HIDDIR");
  ASSERT_EQ(setxattr(tree.path("TEXT.COM").c_str(), DOS_ATTRIB_XATTR, "0x22", 5, 0), 0);
  const auto blob = dos_attrib_encode({0x24, 0x01d2aabbccddeeffULL});
  ASSERT_EQ(setxattr(tree.path("BLOB.COM").c_str(), DOS_ATTRIB_XATTR, blob.data(), blob.size(), 0), 0);
  ASSERT_EQ(setxattr(tree.path("HIDDIR").c_str(), DOS_ATTRIB_XATTR, "0x12", 5, 0), 0);
  mount();
  EXPECT_EQ(listing("D:\\*.*"), (std::vector<Listed>{{"BLOB.COM", ATTR_ARCHIVE | ATTR_SYSTEM},
                                                     {"HIDDIR", ATTR_DIRECTORY | ATTR_HIDDEN},
                                                     {"PLAIN.COM", ATTR_ARCHIVE},
                                                     {"TEXT.COM", ATTR_ARCHIVE | ATTR_HIDDEN}}));
  // A search without the hidden and system bits does not see them.
  FindRecord record;
  pc().dos.set_dta(&record);
  ASSERT_EQ(pc().dos.find_first("D:\\*.*", 0), DosError::none);
  EXPECT_STREQ(record.name(), "PLAIN.COM");

  ASSERT_EQ(pc().dos.set_attributes("D:\\BLOB.COM", ATTR_ARCHIVE), DosError::none);
  uint16_t attributes = 0;
  ASSERT_EQ(pc().dos.get_attributes("D:\\BLOB.COM", attributes), DosError::none);
  EXPECT_EQ(attributes, ATTR_ARCHIVE);
  // Samba's create time stays in the value.
  std::vector<uint8_t> value(256);
  const ssize_t length = getxattr(tree.path("BLOB.COM").c_str(), DOS_ATTRIB_XATTR, value.data(), value.size());
  ASSERT_GT(length, 0);
  value.resize(static_cast<size_t>(length));
  EXPECT_EQ(dos_attrib_parse(value)->create_time, 0x01d2aabbccddeeffULL);
}

// A folder of more than one piece of its listing lists the same whether its
// names are looked up by the walk alone (read-ahead off) or shared with
// helper threads (read-ahead on): every name, alias and DOS attribute, links
// followed as before and what the drive leaves out left out.
TEST_F(HostFolderDriveTest, AListingIsTheSameWithItsNamesLookedUpByHelpers) {
  const bool attributes = user_xattrs_work();
  for (int i = 0; i < 700; ++i) {
    const std::string name = (i % 5 == 0 ? "long program name " : "F") + std::to_string(i) + ".COM";
    switch (i % 9) {
      case 0: tree.folder(name); break;
      case 1: tree.link(name, "F4.COM"); break;
      case 2: tree.link(name, "/etc/hostname"); break;
      case 3: ASSERT_EQ(mkfifo(tree.path(name).c_str(), 0644), 0); break;
      default:
        tree.write(name, {});
        if (attributes && i % 4 == 0) {
          ASSERT_EQ(setxattr(tree.path(name).c_str(), DOS_ATTRIB_XATTR, i % 8 ? "0x22" : "0x14", 5, 0), 0);
        }
    }
  }
  std::vector<std::vector<Listed>> listings;
  for (const ReadAheadMode mode : {ReadAheadMode::off, ReadAheadMode::threads, ReadAheadMode::ring}) {
    std::string error;
    auto drive = make_host_folder_drive(tree.root(), true, error, mode);
    ASSERT_TRUE(drive) << error;
    pc().dos.mount('D', std::move(drive));
    listings.push_back(listing("D:\\*.*"));
    pc().dos.mount('D', nullptr);
  }
  // 700 names, less the links that lead out and the pipes.
  EXPECT_EQ(listings[0].size(), 700u - 78u - 78u);
  const auto hidden = std::count_if(listings[0].begin(), listings[0].end(),
                                    [](const Listed& entry) { return entry.attributes & ATTR_HIDDEN; });
  const auto system = std::count_if(listings[0].begin(), listings[0].end(),
                                    [](const Listed& entry) { return entry.attributes & ATTR_SYSTEM; });
  EXPECT_EQ(hidden > 0 && system > 0, attributes);
  EXPECT_EQ(listings[1], listings[0]);
  EXPECT_EQ(listings[2], listings[0]);
}

TEST_F(HostFolderDriveTest, ReadsCreatesAndReplacesFiles) {
  std::vector<uint8_t> big(100000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  tree.write("BIG.EXE", big);
  tree.write("PROG.COM", bytes_of("old content"), 0750);
  mount();
  EXPECT_EQ(content("D:\\BIG.EXE"), big);

  uint16_t handle = 0;
  ASSERT_EQ(write_file("D:\\VIRUS.DAT", OpenMode::create, "first", handle), DosError::none);
  ASSERT_EQ(pc().dos.close(handle), DosError::none);
  ASSERT_EQ(write_file("D:\\virus.dat", OpenMode::create, "2nd", handle), DosError::none);
  EXPECT_EQ(tree.read("VIRUS.DAT"), bytes_of("2nd"));
  ASSERT_EQ(pc().dos.close(handle), DosError::none);

  ASSERT_EQ(write_file("D:\\PROG.COM", OpenMode::replace, "new", handle), DosError::none);
  EXPECT_EQ(tree.read("PROG.COM"), bytes_of("old content"));
  ASSERT_EQ(pc().dos.close(handle), DosError::none);
  EXPECT_EQ(tree.read("PROG.COM"), bytes_of("new"));
  EXPECT_EQ(tree.mode("PROG.COM"), 0750u);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  ASSERT_EQ(write_file("D:\\PROG.COM", OpenMode::replace, "lost", handle), DosError::none);
  pc().dos.abandon(handle);
  EXPECT_EQ(tree.read("PROG.COM"), bytes_of("new"));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  ASSERT_EQ(write_file("D:\\FRESH.COM", OpenMode::replace, "fresh", handle), DosError::none);
  EXPECT_FALSE(tree.exists("FRESH.COM"));
  ASSERT_EQ(pc().dos.close(handle), DosError::none);
  EXPECT_EQ(content("D:\\FRESH.COM"), bytes_of("fresh"));
}

TEST_F(HostFolderDriveTest, AReplacementThroughALinkRewritesTheTarget) {
  tree.folder("sub");
  tree.write("sub/x.com", bytes_of("old"));
  tree.link("lnk.com", "sub/x.com");
  mount();
  uint16_t handle = 0;
  ASSERT_EQ(write_file("D:\\LNK.COM", OpenMode::replace, "new", handle), DosError::none);
  ASSERT_EQ(pc().dos.close(handle), DosError::none);
  EXPECT_EQ(tree.read("sub/x.com"), bytes_of("new"));
  struct stat st {};
  ASSERT_EQ(lstat(tree.path("lnk.com").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(leftovers("sub"), std::vector<std::string>{});
}

// Where the file system keeps no user extended attributes, the drive keeps
// the bits itself for the run; either way they stay with the file.
TEST_F(HostFolderDriveTest, HiddenAndSystemSetByDosStayWithTheFile) {
  tree.write("SYS.COM", bytes_of("old"));
  tree.write("OTHER.COM", bytes_of("other"));
  mount();
  ASSERT_EQ(pc().dos.set_attributes("D:\\SYS.COM", ATTR_SYSTEM | ATTR_HIDDEN), DosError::none);
  EXPECT_EQ(listing("D:\\*.*"), (std::vector<Listed>{{"OTHER.COM", ATTR_ARCHIVE},
                                                     {"SYS.COM", ATTR_ARCHIVE | ATTR_SYSTEM | ATTR_HIDDEN}}));
  uint16_t handle = 0;
  ASSERT_EQ(write_file("D:\\SYS.COM", OpenMode::replace, "new", handle), DosError::none);
  ASSERT_EQ(pc().dos.close(handle), DosError::none);
  uint16_t attributes = 0;
  ASSERT_EQ(pc().dos.get_attributes("D:\\SYS.COM", attributes), DosError::none);
  EXPECT_EQ(attributes, ATTR_ARCHIVE | ATTR_SYSTEM | ATTR_HIDDEN);
  EXPECT_EQ(tree.read("SYS.COM"), bytes_of("new"));

  ASSERT_EQ(pc().dos.set_attributes("D:\\SYS.COM", ATTR_ARCHIVE), DosError::none);
  ASSERT_EQ(pc().dos.get_attributes("D:\\SYS.COM", attributes), DosError::none);
  EXPECT_EQ(attributes, ATTR_ARCHIVE);
}

TEST_F(HostFolderDriveTest, AReadOnlyDriveRefusesEveryChangeAsWriteProtected) {
  tree.write("A.COM", bytes_of("a"));
  mount('D', true);
  int code = -1;
  pc().dos.set_critical_error_handler([&](uint8_t c) { code = c; });
  uint16_t handle = 0;
  for (OpenMode mode : {OpenMode::create, OpenMode::replace}) {
    code = -1;
    EXPECT_EQ(pc().dos.open("D:\\A.COM", mode, handle), DosError::write_protected);
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(pc().dos.open("D:\\NEW.COM", OpenMode::create, handle), DosError::write_protected);
  EXPECT_EQ(pc().dos.set_attributes("D:\\A.COM", ATTR_READ_ONLY), DosError::write_protected);
  EXPECT_EQ(content("D:\\A.COM"), bytes_of("a"));
  EXPECT_EQ(tree.names(), std::vector<std::string>{"A.COM"});
  EXPECT_EQ(tree.mode("A.COM"), 0644u);
}

TEST_F(HostFolderDriveTest, AReadOnlyFolderStaysReadable) {
  tree.folder("locked");
  tree.write("locked/A.COM", bytes_of("a"), 0444);
  ASSERT_EQ(chmod(tree.path("locked").c_str(), 0555), 0);
  mount();
  EXPECT_EQ(listing("D:\\*.*"), (std::vector<Listed>{{"LOCKED", ATTR_DIRECTORY | ATTR_READ_ONLY}}));
  EXPECT_EQ(names("D:\\LOCKED\\*.*"), (std::vector<std::string>{".", "..", "A.COM"}));
  EXPECT_EQ(content("D:\\LOCKED\\A.COM"), bytes_of("a"));
}

// As on a DOS disk, "." and ".." carry the directory bit alone, whatever
// the folder's own bits.
TEST_F(HostFolderDriveTest, DotEntriesCarryOnlyTheDirectoryBit) {
  tree.folder("locked");
  tree.folder("hidden");
  ASSERT_EQ(chmod(tree.path("locked").c_str(), 0555), 0);
  const bool hidden = user_xattrs_work();
  if (hidden) {
    ASSERT_EQ(setxattr(tree.path("hidden").c_str(), DOS_ATTRIB_XATTR, "0x16", 5, 0), 0);
  }
  mount();
  EXPECT_EQ(listing("D:\\*.*")[0], (Listed{"HIDDEN", static_cast<uint8_t>(ATTR_DIRECTORY | (hidden ? 6 : 0))}));
  for (const char* pattern : {"D:\\LOCKED\\*.*", "D:\\HIDDEN\\*.*"}) {
    EXPECT_EQ(listing(pattern), (std::vector<Listed>{{".", ATTR_DIRECTORY}, {"..", ATTR_DIRECTORY}})) << pattern;
  }
}

// The mount points of the kernel's own file systems in the mount table, with
// their kinds.
std::vector<std::pair<std::string, std::string>> kernel_mounts() {
  const std::vector<std::string> kinds = {"proc",   "sysfs",   "devtmpfs", "devpts",    "cgroup",
                                          "cgroup2", "debugfs", "tracefs",  "securityfs"};
  std::vector<std::pair<std::string, std::string>> mounts;
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    const size_t separator = line.find(" - ");
    if (separator == std::string::npos || point.find('\\') != std::string::npos) continue;
    std::istringstream after(line.substr(separator + 3));
    std::string kind;
    after >> kind;
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) mounts.emplace_back(point, kind);
  }
  return mounts;
}

TEST_F(HostFolderDriveTest, TheKernelsOwnFileSystemsAreNeverEntered) {
  const auto mounts = kernel_mounts();
  if (mounts.empty()) GTEST_SKIP() << "no file system of the kernel is mounted here";
  for (const auto& [point, kind] : mounts) {
    std::string error;
    EXPECT_FALSE(make_host_folder_drive(point, true, error)) << point;
    EXPECT_NE(error.find("the kernel's " + kind.substr(0, 6)), std::string::npos) << error;
    // Seen from the folder above it, the mount point is not part of the drive.
    const size_t slash = point.rfind('/');
    const std::string above = slash == 0 ? "/" : point.substr(0, slash);
    auto drive = HostFolderDrive::open_folder(above, true, error);
    if (!drive) continue;  // the folder above is itself one of them
    EXPECT_EQ(drive->dos_name_of(point.substr(slash + 1)), "") << point;
  }
  mount('D', true, "/");
  const auto root = names("D:\\*.*");
  EXPECT_NE(std::find(root.begin(), root.end(), "ETC"), root.end());
  EXPECT_EQ(std::find(root.begin(), root.end(), "PROC"), root.end());
  uint16_t attributes = 0;
  EXPECT_NE(pc().dos.get_attributes("D:\\PROC\\SELF", attributes), DosError::none);
}

TEST_F(HostFolderDriveTest, AFolderThatCannotBeUsedGivesAnError) {
  std::string error;
  EXPECT_FALSE(make_host_folder_drive(tree.path("missing"), false, error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  tree.write("file", {});
  error.clear();
  EXPECT_FALSE(make_host_folder_drive(tree.path("file"), false, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace rs::test
