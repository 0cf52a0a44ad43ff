// The pieces of the container reader: names inside a container, its tree of
// DOS names, what a file's first bytes make of it, the expansion budget and
// the spool that moves to an unnamed file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doubles/memory_store.h"
#include "host/containers/container_format.h"
#include "host/containers/content_tree.h"
#include "host/containers/expansion_budget.h"
#include "host/containers/host_container_reader.h"
#include "host/folder/short_names.h"
#include "doubles/memory_drive.h"
#include "doubles/memory_store.h"

namespace rs::test {
namespace {

TEST(ContentPathNames, NothingANameSaysLeadsOutOfTheContainer) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"GAMES/doom/setup.exe", {"GAMES", "doom", "setup.exe"}},
      {"GAMES\\DOOM\\SETUP.EXE", {"GAMES", "DOOM", "SETUP.EXE"}},
      {"./a/./b.com", {"a", "b.com"}},
      {"../../evil.com", {"evil.com"}},
      {"a/../../b.com", {"b.com"}},
      {"/etc/passwd", {"etc", "passwd"}},
      {"C:\\DOS\\X.COM", {"DOS", "X.COM"}},
      {"C:x.com", {"C:x.com"}},
      {"dir//x.com/", {"dir", "x.com"}},
      {"..", {}},
      {"", {}},
  };
  for (const auto& [path, names] : cases) EXPECT_EQ(content_path_names(path), names) << path;
}

std::vector<DirEntry> listing(DosDrive& drive, const DosPath& folder) {
  std::vector<DirEntry> entries;
  EXPECT_EQ(drive.list(folder, entries), DosError::none);
  return entries;
}

std::vector<std::string> names_of(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

// The same aliases as a host folder of these names gets; a second entry of
// one name, and a folder where a file of its name stands, keep both.
TEST(ContentTree, NamesAreTheHostFoldersAndNoEntryIsLost) {
  ContentTree tree;
  const std::vector<std::string> hosts = {"Long Name.txt", "README", "readme", "setup.exe"};
  for (const auto& name : hosts) tree.add_file(0, name);
  tree.add_file(0, "setup.exe");
  tree.add_file(0, "sub");
  tree.add_file(tree.folder(std::vector<std::string>{"sub"}), "x.com");
  tree.finish();
  auto nothing = std::make_shared<MemoryStore>(std::vector<uint8_t>{});
  auto drive = make_content_drive(std::move(tree), nothing, nothing);
  const auto names = names_of(listing(*drive, {}));
  const auto folder_names = dos_names_for(hosts);
  for (const auto& name : folder_names) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "SETUP.EXE"), 1);
  const auto entries = listing(*drive, {});
  const auto folder = std::find_if(entries.begin(), entries.end(), [](const DirEntry& e) { return e.attributes & ATTR_DIRECTORY; });
  ASSERT_NE(folder, entries.end());
  EXPECT_EQ(names_of(listing(*drive, {folder->name})), (std::vector<std::string>{".", "..", "X.COM"}));
}

// Entries listed and paths asked for keep the names the container holds,
// the second of two alike and a folder where a file of its name stands too.
TEST(ContentTree, EntriesAndPathsKeepTheContainersOwnNames) {
  ContentTree tree;
  for (const char* name : {"Long Name.txt", "setup.exe", "setup.exe", "sub"}) tree.add_file(0, name);
  tree.add_file(tree.folder(std::vector<std::string>{"sub"}), "Deep File.com");
  tree.finish();
  auto nothing = std::make_shared<MemoryStore>(std::vector<uint8_t>{});
  auto drive = make_content_drive(std::move(tree), nothing, nothing);
  std::vector<std::string> own;
  DosPath folder;
  for (const auto& entry : listing(*drive, {})) {
    own.push_back(entry.own_name);
    EXPECT_EQ(drive->own_names({entry.name}), (std::vector<std::string>{entry.own_name})) << entry.name;
    if (entry.attributes & ATTR_DIRECTORY) folder = {entry.name};
  }
  std::sort(own.begin(), own.end());
  EXPECT_EQ(own, (std::vector<std::string>{"Long Name.txt", "setup.exe", "setup.exe", "sub", "sub"}));
  ASSERT_EQ(folder.size(), 1u);
  const auto inner = listing(*drive, folder);
  ASSERT_EQ(inner.size(), 3u);
  EXPECT_EQ(inner[0].own_name, "") << "\".\" has no name of its own";
  EXPECT_EQ(drive->own_names({folder[0], inner[2].name}), (std::vector<std::string>{"sub", "Deep File.com"}));
  EXPECT_EQ(drive->own_names({"NOWHERE", "X.COM"}), (DosPath{"NOWHERE", "X.COM"}))
      << "a path it lacks keeps its DOS names";
}

// A file's bytes come from where they lie, in the container and in the
// spool; a file whose bytes were not kept (too large to load and no
// container) is listed but cannot be opened; an encrypted one says so;
// nothing is written.
TEST(ContentTree, FilesAreOpenedOnlyWhereTheirBytesWereKept) {
  ContentTree tree;
  ContentNode& kept = tree.node(tree.add_file(0, "KEPT.COM"));
  kept.kept = true;
  kept.size = 5;
  kept.pieces = {{true, 1, 2}, {false, 0, 3}};
  tree.node(tree.add_file(0, "BIG.COM")).size = 700000;
  tree.node(tree.add_file(0, "SECRET.COM")).encrypted = true;
  tree.finish();
  auto drive = make_content_drive(std::move(tree), std::make_shared<MemoryStore>(std::vector<uint8_t>{9, 1, 2, 9}),
                                  std::make_shared<MemoryStore>(std::vector<uint8_t>{3, 4, 5, 9}));
  std::unique_ptr<DosFile> file;
  ASSERT_EQ(drive->open({"KEPT.COM"}, OpenMode::read, file), DosError::none);
  std::vector<uint8_t> bytes(8);
  size_t count = 0;
  ASSERT_EQ(file->read(bytes, count), DosError::none);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)),
            (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(drive->open({"BIG.COM"}, OpenMode::read, file), DosError::access_denied);
  EXPECT_EQ(drive->open({"SECRET.COM"}, OpenMode::read, file), DosError::encrypted);
  EXPECT_EQ(drive->open({"KEPT.COM"}, OpenMode::replace, file), DosError::inside_archive);
  EXPECT_EQ(drive->set_attributes({"KEPT.COM"}, 0), DosError::inside_archive);
}

struct FormatCase {
  const char* name;
  std::vector<uint8_t> head;
  uint64_t size;
  std::string_view format;  // the name of its row; empty for no container
};

// The first bytes of a file of `size` bytes: a read past them fails.
class FileHead : public SectorStore {
 public:
  FileHead(std::vector<uint8_t> head, uint64_t size) : head_(std::move(head)), size_(size) {}
  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override { return head_.read(offset, into); }
  bool write(uint64_t, std::span<const uint8_t>) override { return false; }

 private:
  MemoryStore head_;
  uint64_t size_;
};

std::string_view format_of(const std::shared_ptr<SectorStore>& file) {
  const ContainerFormat* format = container_format(file, disk_image_decoders());
  return format ? format->name : std::string_view();
}

std::vector<uint8_t> bytes_of(std::string_view text, size_t size = 512) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.resize(std::max(size, bytes.size()));
  return bytes;
}

std::vector<uint8_t> fat12_floppy() {
  std::vector<uint8_t> s(512);
  const uint8_t bpb[] = {0xEB, 0x3C, 0x90, 'M', 'S', 'D', 'O', 'S', '5', '.', '0', 0x00, 0x02, 0x01, 0x01, 0x00,
                         0x02, 0xE0, 0x00, 0x40, 0x0B, 0xF0, 0x09, 0x00};
  std::copy(std::begin(bpb), std::end(bpb), s.begin());
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

std::vector<uint8_t> partition_sector(uint8_t type) {
  std::vector<uint8_t> s(512);
  s[0x1BE] = 0x80;
  s[0x1BE + 4] = type;
  s[0x1BE + 8] = 63;
  s[0x1BE + 12] = 0x00;
  s[0x1BE + 13] = 0x20;
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

TEST(ContainerFormat, TheFirstBytesDecideWhatAFileHolds) {
  std::vector<uint8_t> tar(512);
  std::string_view ustar = "ustar";
  std::copy(ustar.begin(), ustar.end(), tar.begin() + 257);
  std::vector<uint8_t> lha = bytes_of(std::string_view("\x20\x00-lh5-", 7));
  const FormatCase cases[] = {
      {"zip", bytes_of("PK\x03\x04"), 512, "ZIP"},
      {"empty zip", bytes_of("PK\x05\x06"), 22, "ZIP"},
      {"7z", bytes_of("7z\xBC\xAF\x27\x1C"), 512, "7z"},
      {"rar", bytes_of("Rar!\x1A\x07"), 512, "RAR"},
      {"cab", bytes_of(std::string_view("MSCF\0\0\0\0", 8)), 512, "CAB"},
      {"gzip", bytes_of("\x1F\x8B\x08"), 512, "gzip"},
      {"bzip2", bytes_of("BZh9"), 512, "bzip2"},
      {"lz4", bytes_of("\x04\x22\x4D\x18"), 512, "lz4"},
      {"lzma", bytes_of(std::string_view("\x5D\0\0\x80\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 13)), 512, "lzma"},
      {"lzma of a known size", bytes_of(std::string_view("\x5E\0\0\x30\0\x06\0\0\0\0\0\0\0", 13)), 512, "lzma"},
      {"text that starts as lzma does", bytes_of("]hello there"), 512, ""},
      {"text that starts as bzip2 does", bytes_of("BZhello"), 512, ""},
      {"lha", lha, 512, "LHA"},
      {"tar", tar, 512, "tar"},
      {"szdd", bytes_of("SZDD\x88\xF0\x27\x33"), 512, "SZDD"},
      {"kwaj", bytes_of("KWAJ\x88\xF0\x27\xD1"), 512, "KWAJ"},
      {"floppy", fat12_floppy(), 1474560, "disk image"},
      {"floppy shorter than its file system", fat12_floppy(), 40960, "disk image"},
      {"hard disk", partition_sector(0x06), 32 * 1024 * 1024, "disk image"},
      {"partition sector without a FAT partition", partition_sector(0x83), 32 * 1024 * 1024, ""},
      {"program", bytes_of("MZ\x90\x00PK\x03\x04"), 512, ""},
      {"text", bytes_of("hello"), 5, ""},
      {"too short for any", bytes_of("PK", 2), 2, ""},
  };
  // The reader tells a file from the bytes the walk read of it, without
  // opening the file where they are enough: the drive here has no file.
  MemoryDrive no_files;
  const auto reader = make_container_reader([] { return FatStamp{}; });
  for (const auto& c : cases) {
    EXPECT_EQ(format_of(std::make_shared<FileHead>(c.head, c.size)), c.format) << c.name;
    EXPECT_EQ(reader->holds_container(no_files, {"FILE"}, c.head, static_cast<uint32_t>(c.size), {}), !c.format.empty())
        << c.name << " from the head";
  }
}

// A CD image is told by its volume descriptor at 32769, read only where the
// first sector could be a CD's.
TEST(ContainerFormat, CdImageIsToldByItsVolumeDescriptor) {
  std::vector<uint8_t> iso(FORMAT_CHECK_BYTES);
  std::string_view mark = "CD001";
  std::copy(mark.begin(), mark.end(), iso.begin() + 32769);
  EXPECT_EQ(format_of(std::make_shared<MemoryStore>(iso, false)), "ISO 9660");
  iso[0] = 0xC3;
  EXPECT_EQ(format_of(std::make_shared<MemoryStore>(iso, false)), "");
}

TEST(ExpansionBudget, LimitIsAHundredTimesTheSizeBetween64MiBAnd1GiB) {
  const std::pair<uint64_t, uint64_t> cases[] = {
      {1000, EXPANSION_FLOOR},
      {uint64_t{1} << 20, uint64_t{100} << 20},
      {uint64_t{100} << 20, EXPANSION_LIMIT},
  };
  for (const auto& [size, limit] : cases) {
    ExpansionBudget budget(size, nullptr);
    EXPECT_TRUE(budget.take(limit)) << size;
    EXPECT_FALSE(budget.take(1)) << size;
  }
}

// What a container inside another expands to beyond its own size counts for
// the outer one: nested, nothing grows past the outermost limit.
TEST(ExpansionBudget, InnerGrowthCountsForTheOuterContainer) {
  auto outer = std::make_shared<ExpansionBudget>(1000, nullptr);
  ASSERT_TRUE(outer->take(1000 * 1000));
  ExpansionBudget inner(1000 * 1000, outer);
  EXPECT_TRUE(inner.take(1000 * 1000)) << "its own size costs the outer one nothing";
  EXPECT_TRUE(inner.take(EXPANSION_FLOOR - 2 * 1000 * 1000));
  EXPECT_TRUE(inner.take(1000 * 1000)) << "up to the outer limit";
  EXPECT_FALSE(inner.take(1)) << "past it";
}

// Bytes only looked at or passed over spend nothing of the limit, however
// small the container; below the outermost one they are bounded all the
// same, so nesting multiplies nothing there either.
TEST(ExpansionBudget, BytesPassedOverSpendNothingOfTheLimit) {
  auto outer = std::make_shared<ExpansionBudget>(1000, nullptr);
  EXPECT_TRUE(outer->pass(EXPANSION_FLOOR * 2));
  EXPECT_FALSE(outer->spent());
  EXPECT_TRUE(outer->take(EXPANSION_FLOOR)) << "the limit is untouched";
  ExpansionBudget inner(1000, outer);
  EXPECT_TRUE(inner.pass(PASS_LIMIT - EXPANSION_FLOOR * 2));
  EXPECT_FALSE(inner.pass(1)) << "what the outer one passed over counts for the inner one's";
  EXPECT_FALSE(inner.take(EXPANSION_FLOOR)) << "the outer limit is reached";
  EXPECT_TRUE(outer->spent());
}

}  // namespace
}  // namespace rs::test
