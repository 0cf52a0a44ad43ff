#include "host/containers/methods/lzh_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/container_samples.h"
#include "support/lzh_samples.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/test_bytes.h"
#include "doubles/memory_store.h"

namespace rs::test {
namespace {

std::shared_ptr<const SectorStore> store_of(std::vector<uint8_t> bytes) {
  return std::make_shared<MemoryStore>(std::move(bytes), false);
}

std::vector<uint8_t> bytes_of(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  return {text.begin(), text.end()};
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

struct Expanded {
  std::vector<uint8_t> bytes;
  ExpandStatus status = ExpandStatus::more;
};

Expanded expand_member(std::shared_ptr<const SectorStore> file, size_t index, size_t block = 4096) {
  auto expander = make_lzh_expander(std::move(file), index);
  Expanded out;
  std::vector<uint8_t> buffer(block);
  while (out.status == ExpandStatus::more) {
    const ExpandResult r = expander->expand(buffer);
    out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.count));
    out.status = r.status;
  }
  return out;
}

// liblhasa (and lhasa) give the names of archives made on DOS in lower case.
std::string upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}
std::string lower(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::vector<uint8_t> text_of(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes = pattern_bytes(count, seed);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>("ABCD EFGH\r\n"[b % 11]);
  return bytes;
}

// Archives of the methods no Debian program writes, checked by lhasa
// before the reader is.
TEST(LzhArchive, HandMadeMethodsAreReadAsLhasaReadsThem) {
  TempFolder folder;
  const std::vector<LzhSampleMember> members = {
      {"STORED.EXE", "-lh0-", infected_exe(), 0x20},
      {"LARC.COM", "-lz5-", text_of(3000, 1), 0x21},
      {"LARC.TXT", "-lzs-", text_of(2000, 2), 0x26},
  };
  write_bytes(folder / "HAND.LZH", lzh_archive_of(members));
  std::filesystem::create_directory(folder / "out");
  const ProcessResult lhasa = run_process({"lhasa", "xqw=" + (folder / "out").string(), (folder / "HAND.LZH").string()});
  ASSERT_EQ(lhasa.status, 0) << lhasa.out << lhasa.err;
  const auto file = store_of(bytes_of(folder / "HAND.LZH"));
  const LzhListing listing = lzh_list(file);
  EXPECT_FALSE(listing.damaged);
  ASSERT_EQ(listing.members.size(), members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(members[i].name);
    EXPECT_TRUE(bytes_of(folder / "out" / lower(members[i].name)) == members[i].bytes);
    EXPECT_EQ(upper(listing.members[i].path), members[i].name);
    EXPECT_EQ(listing.members[i].method, members[i].method);
    EXPECT_EQ(listing.members[i].size, members[i].bytes.size());
    EXPECT_EQ(listing.members[i].attributes, members[i].attributes & 0x07);
    const Expanded out = expand_member(file, i, 333);
    EXPECT_EQ(out.status, ExpandStatus::end);
    EXPECT_TRUE(out.bytes == members[i].bytes);
  }
}

TEST(LzhArchive, JlhaArchivesOfEachMethodAreRead) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "in");
  std::filesystem::create_directory(folder / "in" / "SUB");
  write_bytes(folder / "in" / "INFECTED.EXE", infected_exe());
  write_bytes(folder / "in" / "SUB" / "TEXT.TXT", text_of(50000, 3));
  for (int method : {5, 6, 7}) {
    SCOPED_TRACE(method);
    const auto archive = folder / ("T" + std::to_string(method) + ".LZH");
    make_jlha_archive((folder / "in").string(), {"INFECTED.EXE", "SUB/TEXT.TXT"}, method, archive.string());
    const auto file = store_of(bytes_of(archive));
    const LzhListing listing = lzh_list(file);
    EXPECT_FALSE(listing.damaged);
    ASSERT_EQ(listing.members.size(), 2u);
    EXPECT_EQ(listing.members[0].method, "-lh" + std::to_string(method) + "-");
    EXPECT_EQ(upper(listing.members[1].path), "SUB/TEXT.TXT");
    for (size_t i = 0; i < 2; ++i) {
      const Expanded out = expand_member(file, i);
      EXPECT_EQ(out.status, ExpandStatus::end);
      EXPECT_TRUE(out.bytes == bytes_of(folder / "in" / upper(listing.members[i].path))) << listing.members[i].path;
    }
  }
}

Expanded expand_listed(std::shared_ptr<const SectorStore> file, const LzhMember& member) {
  auto expander = make_lzh_expander(std::move(file), member);
  Expanded out;
  std::vector<uint8_t> buffer(4096);
  while (out.status == ExpandStatus::more) {
    const ExpandResult r = expander->expand(buffer);
    out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.count));
    out.status = r.status;
  }
  return out;
}

// A member the listing gave is read from its own header on, with the same
// bytes as when the headers before it are read first: for level 0 and 2
// headers, and for an archive behind a program. Where no such member starts,
// the member is damage.
TEST(LzhArchive, ListedMembersAreReadFromTheirOwnHeaders) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "in");
  write_bytes(folder / "in" / "A.TXT", text_of(30000, 6));
  write_bytes(folder / "in" / "B.EXE", infected_exe());
  make_jlha_archive((folder / "in").string(), {"A.TXT", "B.EXE"}, 5, (folder / "J.LZH").string());
  const std::vector<uint8_t> level2 = bytes_of(folder / "J.LZH");
  const std::vector<uint8_t> level0 = lzh_archive_of({{"ONE.TXT", "-lz5-", text_of(3000, 1)},
                                                      {"TWO.COM", "-lh0-", text_of(2000, 2)}});
  std::vector<uint8_t> behind(5000 + level0.size(), 0x90);
  behind[0] = 'M';
  behind[1] = 'Z';
  std::copy(level0.begin(), level0.end(), behind.begin() + 5000);
  for (const auto& bytes : {level2, level0, behind}) {
    const auto file = store_of(bytes);
    const LzhListing listing = lzh_list(file);
    ASSERT_EQ(listing.members.size(), 2u);
    for (size_t i = 0; i < listing.members.size(); ++i) {
      const Expanded listed = expand_listed(file, listing.members[i]);
      EXPECT_EQ(listed.status, ExpandStatus::end) << listing.members[i].path;
      EXPECT_TRUE(listed.bytes == expand_member(file, i).bytes) << listing.members[i].path;
    }
    LzhMember moved = listing.members[1];
    moved.header_at += 1;
    EXPECT_EQ(expand_listed(file, moved).status, ExpandStatus::damaged);
  }
}

TEST(LzhArchive, DamageIsToldAndNothingPastAMembersSizeComesOut) {
  const std::vector<uint8_t> first = text_of(4000, 4);
  const std::vector<uint8_t> second = text_of(4000, 5);
  const std::vector<uint8_t> archive = lzh_archive_of({{"ONE.TXT", "-lz5-", first}, {"TWO.TXT", "-lh0-", second}});

  std::vector<uint8_t> wrong_crc = archive;
  wrong_crc[2 + 22 + 7 + 100] ^= 0x55;  // a byte of the first member's data
  EXPECT_EQ(expand_member(store_of(wrong_crc), 0).status, ExpandStatus::damaged);

  // Cut inside the second member: the first is still listed and read.
  const std::vector<uint8_t> cut(archive.begin(), archive.end() - 1000);
  const LzhListing listing = lzh_list(store_of(cut));
  EXPECT_TRUE(listing.damaged);
  ASSERT_GE(listing.members.size(), 1u);
  EXPECT_TRUE(expand_member(store_of(cut), 0).bytes == first);
  const Expanded second_cut = expand_member(store_of(cut), 1);
  EXPECT_NE(second_cut.status, ExpandStatus::end);
  EXPECT_LE(second_cut.bytes.size(), second.size());

  EXPECT_EQ(expand_member(store_of(archive), 2).status, ExpandStatus::damaged);  // no third member
  EXPECT_TRUE(lzh_list(store_of(pattern_bytes(3000, 9))).members.empty());

  std::vector<uint8_t> unknown = lzh_archive_of({{"ODD.TXT", "-lh0-", first}});
  unknown[2 + 3] = 'x';  // "-lx0-": a method no one knows
  unknown[1] = static_cast<uint8_t>(unknown[1] + 'x' - 'h');
  EXPECT_EQ(expand_member(store_of(unknown), 0).status, ExpandStatus::damaged);
}

// Seeds for the lzh fuzz target: written when RETROSCAN_WRITE_SEEDS is set,
// into the source's fuzz corpus.
TEST(LzhArchive, FuzzSeeds) {
  if (!std::getenv("RETROSCAN_WRITE_SEEDS")) GTEST_SKIP() << "RETROSCAN_WRITE_SEEDS is not set";
  const auto corpus = std::filesystem::path(RETROSCAN_SOURCE_DIR) / "fuzz" / "corpus" / "lzh";
  std::filesystem::create_directories(corpus);
  write_bytes(corpus / "hand_made.lzh", lzh_archive_of({{"A.COM", "-lh0-", text_of(300, 6)},
                                                         {"B.TXT", "-lz5-", text_of(300, 7)},
                                                         {"C.TXT", "-lzs-", text_of(300, 8)}}));
  TempFolder folder;
  write_bytes(folder / "TEXT.TXT", text_of(3000, 9));
  for (int method : {5, 6, 7}) {
    const auto archive = folder / ("T" + std::to_string(method) + ".LZH");
    make_jlha_archive(folder.path().string(), {"TEXT.TXT"}, method, archive.string());
    std::filesystem::copy_file(archive, corpus / ("jlha_lh" + std::to_string(method) + ".lzh"),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
}  // namespace rs::test
