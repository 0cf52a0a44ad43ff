#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/containers/methods/explode.h"
#include "host/containers/methods/packed_crc.h"
#include "host/containers/methods/shannon_fano.h"
#include "host/containers/methods/unreduce.h"
#include "host/containers/methods/unshrink.h"
#include "host/containers/methods/zip_methods.h"
#include "support/case_name.h"
#include "support/old_zip_methods.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/test_bytes.h"
#include "doubles/memory_store.h"

namespace rs::test {
namespace {

std::shared_ptr<const SectorStore> store_of(std::vector<uint8_t> bytes) {
  return std::make_shared<MemoryStore>(std::move(bytes), false);
}

struct Expanded {
  std::vector<uint8_t> bytes;
  ExpandStatus status = ExpandStatus::more;
};

// Everything an expander gives, asked for `block` bytes at a time.
Expanded expand_all(PackedExpander& expander, size_t block = 4096) {
  Expanded result;
  std::vector<uint8_t> buffer(block);
  for (;;) {
    const ExpandResult r = expander.expand(buffer);
    result.bytes.insert(result.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.count));
    result.status = r.status;
    if (r.status != ExpandStatus::more) return result;
    if (r.count == 0) ADD_FAILURE() << "no progress";
    if (r.count == 0) return result;
  }
}

// The CRCs of the check string every CRC is given with, whole and carried
// on from part to part at every split (the CRC-32 takes eight bytes at a
// time where it can).
TEST(PackedCrc, GivesTheCheckValuesWholeAndInParts) {
  const std::string check = "123456789123456789";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(check.data()), 9);
  EXPECT_EQ(crc32_update(0, bytes), 0xCBF43926u);
  EXPECT_EQ(crc16_update(0, bytes), 0xBB3Du);
  const std::span<const uint8_t> longer(reinterpret_cast<const uint8_t*>(check.data()), check.size());
  const uint32_t whole = crc32_update(0, longer);
  for (size_t split = 0; split <= longer.size(); ++split) {
    EXPECT_EQ(crc32_update(crc32_update(0, longer.first(split)), longer.subspan(split)), whole) << split;
  }
}

std::vector<uint8_t> text_bytes(size_t count) {
  static const std::string words[] = {"the ", "virus ", "scanner ", "reads ", "old ", "archives ", "of ",
                                      "BBS ", "years\r\n", "PKZIP ", "1.10 ", "shrinks ", "and ", "implodes "};
  std::vector<uint8_t> bytes;
  const auto noise = pattern_bytes(count, 7);
  for (size_t i = 0; bytes.size() < count; ++i) {
    const std::string& w = words[noise[i % noise.size()] % std::size(words)];
    bytes.insert(bytes.end(), w.begin(), w.end());
  }
  bytes.resize(count);
  return bytes;
}

struct Input {
  const char* name;
  std::vector<uint8_t> bytes;
};

const std::vector<Input>& inputs() {
  static const std::vector<Input> all = [] {
    std::vector<Input> v;
    v.push_back({"one_byte", {0x90}});
    std::vector<uint8_t> every;
    for (int round = 0; round < 3; ++round) {
      for (int b = 0; b < 256; ++b) every.push_back(static_cast<uint8_t>(b));
    }
    v.push_back({"every_byte_value", every});
    v.push_back({"escape_bytes_and_runs", std::vector<uint8_t>(3000, 0x90)});
    v.push_back({"zeros", std::vector<uint8_t>(70000, 0)});
    v.push_back({"text", text_bytes(120000)});
    v.push_back({"noise", pattern_bytes(40000, 3)});
    return v;
  }();
  return all;
}

struct Method {
  const char* name;
  uint16_t method;
  ImplodeChoice implode;
};

constexpr Method METHODS[] = {
    {"shrink", 1, {}},
    {"reduce1", 2, {}},
    {"reduce2", 3, {}},
    {"reduce3", 4, {}},
    {"reduce4", 5, {}},
    {"implode_4k_two_trees", 6, {false, false}},
    {"implode_8k_two_trees", 6, {true, false}},
    {"implode_4k_three_trees", 6, {false, true}},
    {"implode_8k_three_trees", 6, {true, true}},
};

ZipPacked packed_info(const PackedZipMember& m) {
  return {m.method, m.flags, crc32_update(0, m.original), m.original.size()};
}

TEST(ZipMethods, EveryMethodGivesBackWhatTheEncoderPacked) {
  for (const Method& method : METHODS) {
    for (const Input& input : inputs()) {
      SCOPED_TRACE(std::string(method.name) + " " + input.name);
      const PackedZipMember m = packed_member("A", method.method, input.bytes, method.implode);
      auto expander = make_zip_expander(packed_info(m), store_of(m.packed));
      ASSERT_TRUE(expander);
      const Expanded out = expand_all(*expander);
      EXPECT_EQ(out.status, ExpandStatus::end);
      EXPECT_TRUE(out.bytes == input.bytes);
    }
  }
}

// unzip reads Shrink and Implode: the members the encoders make are the
// bytes it gives, and the decoders agree with it.
TEST(ZipMethods, UnzipGivesTheSameBytes) {
  TempFolder folder;
  const std::vector<uint8_t> text = text_bytes(120000);
  std::vector<PackedZipMember> members;
  for (const Method& method : METHODS) {
    if (method.method != 1 && method.method != 6) continue;
    members.push_back(packed_member(std::string(method.name) + ".TXT", method.method, text, method.implode));
  }
  // Four letters at random fill the table of codes several times over: the
  // partial clears are where Shrink goes wrong most easily.
  std::vector<uint8_t> letters = pattern_bytes(200000, 1);
  for (uint8_t& b : letters) b = static_cast<uint8_t>('a' + b % 4);
  members.push_back(packed_member("CLEARS.TXT", 1, letters));
  const auto zip = packed_zip(members);
  std::ofstream(folder / "OLD.ZIP", std::ios::binary).write(reinterpret_cast<const char*>(zip.data()),
                                                            static_cast<std::streamsize>(zip.size()));
  const ProcessResult test = run_process({"unzip", "-t", (folder / "OLD.ZIP").string()});
  EXPECT_EQ(test.status, 0) << test.out << test.err;
  for (const PackedZipMember& m : members) {
    SCOPED_TRACE(m.name);
    const ProcessResult out = run_process({"unzip", "-p", (folder / "OLD.ZIP").string(), m.name});
    EXPECT_TRUE(std::vector<uint8_t>(out.out.begin(), out.out.end()) == m.original);
    auto expander = make_zip_expander(packed_info(m), store_of(m.packed));
    EXPECT_TRUE(expand_all(*expander).bytes == m.original);
  }
}

TEST(ZipMethods, BlocksOfAnySizeGiveTheSameBytes) {
  const std::vector<uint8_t> text = text_bytes(20000);
  for (const Method& method : METHODS) {
    SCOPED_TRACE(method.name);
    const PackedZipMember m = packed_member("A", method.method, text, method.implode);
    for (size_t block : {size_t{1}, size_t{7}, size_t{333}, size_t{65536}}) {
      auto expander = make_zip_expander(packed_info(m), store_of(m.packed));
      EXPECT_TRUE(expand_all(*expander, block).bytes == text) << block;
    }
  }
}

// What a ZIP declares bounds what comes out: a member declared shorter than
// its packed bytes stops at its size, and packed bytes that end too soon are
// damage, with never a byte past what they gave.
TEST(ZipMethods, OutputStopsAtTheDeclaredSizeAndShortInputIsDamage) {
  const std::vector<uint8_t> text = text_bytes(20000);
  for (const Method& method : METHODS) {
    SCOPED_TRACE(method.name);
    const PackedZipMember m = packed_member("A", method.method, text, method.implode);
    ZipPacked shorter = packed_info(m);
    shorter.size = 1234;
    shorter.crc = crc32_update(0, std::span(text).first(1234));
    auto cut_output = make_zip_expander(shorter, store_of(m.packed));
    const Expanded out = expand_all(*cut_output);
    EXPECT_EQ(out.status, ExpandStatus::end);
    EXPECT_TRUE(out.bytes == std::vector<uint8_t>(text.begin(), text.begin() + 1234));

    std::vector<uint8_t> cut_input(m.packed.begin(), m.packed.begin() + static_cast<std::ptrdiff_t>(m.packed.size() / 2));
    auto short_input = make_zip_expander(packed_info(m), store_of(cut_input));
    const Expanded part = expand_all(*short_input);
    EXPECT_EQ(part.status, ExpandStatus::damaged);
    EXPECT_LT(part.bytes.size(), text.size());
    EXPECT_TRUE(std::equal(part.bytes.begin(), part.bytes.end(), text.begin()));
  }
}

TEST(ZipMethods, AWrongCrcIsDamageAtTheEnd) {
  const std::vector<uint8_t> text = text_bytes(5000);
  const PackedZipMember m = packed_member("A", 1, text);
  ZipPacked wrong = packed_info(m);
  wrong.crc ^= 1;
  auto expander = make_zip_expander(wrong, store_of(m.packed));
  EXPECT_EQ(expand_all(*expander).status, ExpandStatus::damaged);
}

TEST(ZipMethods, OnlyTheOldMethodsAreOurs) {
  for (uint16_t method = 0; method < 20; ++method) {
    EXPECT_EQ(zip_method_ours(method), method >= 1 && method <= 6) << method;
    ZipPacked member{method, 0, 0, 10};
    EXPECT_EQ(make_zip_expander(member, store_of({})) != nullptr, zip_method_ours(method)) << method;
  }
}

TEST(ZipMethods, PackedBytesStartAfterTheLocalHeaderNameAndExtra) {
  const std::vector<uint8_t> text = text_bytes(100);
  const auto zip = packed_zip({packed_member("DIR/A.TXT", 0, text)});
  const MemoryStore file(zip, false);
  EXPECT_EQ(zip_packed_offset(file, 0, text.size()), 30u + 9u);
  EXPECT_EQ(zip_packed_offset(file, 1, text.size()), std::nullopt);                  // no header there
  EXPECT_EQ(zip_packed_offset(file, 0, zip.size()), std::nullopt);                  // runs past the file
  EXPECT_EQ(zip_packed_offset(file, zip.size() - 10, 0), std::nullopt);             // a header cut short
}

// Bits laid out by hand, lowest first, for the damaged cases.
std::vector<uint8_t> bits_of(std::initializer_list<std::pair<uint32_t, int>> fields) {
  std::vector<uint8_t> bytes;
  int used = 0;
  for (const auto& [value, count] : fields) {
    for (int i = 0; i < count; ++i) {
      if (used == 0) bytes.push_back(0);
      bytes.back() = static_cast<uint8_t>(bytes.back() | (((value >> i) & 1) << used));
      used = (used + 1) % 8;
    }
  }
  return bytes;
}

TEST(Unshrink, CodesThatCannotBeAreDamage) {
  struct Case {
    const char* name;
    std::vector<uint8_t> packed;
  };
  const Case cases[] = {
      {"first_code_not_a_byte", bits_of({{257, 9}})},
      {"unknown_command", bits_of({{'a', 9}, {256, 9}, {3, 9}})},
      {"code_past_the_next_free_one", bits_of({{'a', 9}, {'b', 9}, {258, 9}})},
      {"wider_than_13_bits", bits_of({{'a', 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11},
                                      {256, 12}, {1, 12}, {256, 13}, {1, 13}})},
      // After a clear the entry made goes on from a code the clear freed,
      // and is that code itself: it never ends.
      {"entry_of_a_freed_code_loops", bits_of({{'a', 9}, {'b', 9}, {257, 9}, {256, 9}, {2, 9}, {'x', 9}, {257, 9}})},
  };
  for (const Case& c : cases) {
    auto expander = make_unshrink(store_of(c.packed), 100);
    EXPECT_EQ(expand_all(*expander).status, ExpandStatus::damaged) << c.name;
  }
}

// Every byte after the first makes a code: 7,936 of them fill 257 to 8191,
// and then only a partial clear may come (unzip refuses the stream too).
TEST(Unshrink, ACodeAfterTheTableFillsIsDamageUnlessAClearComesFirst) {
  std::vector<std::pair<uint32_t, int>> fields(7936, {'a', 9});
  auto full = [&](std::vector<std::pair<uint32_t, int>> more) {
    std::vector<uint8_t> bytes;
    int used = 0;
    more.insert(more.begin(), fields.begin(), fields.end());
    for (const auto& [value, count] : more) {
      for (int i = 0; i < count; ++i) {
        if (used == 0) bytes.push_back(0);
        bytes.back() = static_cast<uint8_t>(bytes.back() | (((value >> i) & 1) << used));
        used = (used + 1) % 8;
      }
    }
    return bytes;
  };
  auto refused = make_unshrink(store_of(full({{'b', 9}})), 7937);
  EXPECT_EQ(expand_all(*refused).status, ExpandStatus::damaged);
  auto cleared = make_unshrink(store_of(full({{256, 9}, {2, 9}, {'b', 9}, {257, 9}})), 7939);
  const Expanded out = expand_all(*cleared);
  EXPECT_EQ(out.status, ExpandStatus::end);
  EXPECT_EQ(std::string(out.bytes.end() - 3, out.bytes.end()), "bab");
}

// unzip reads these streams so (and gives these bytes): after a partial
// clear the entry of the code before it is still made, in the lowest code
// freed, and the next code free after that is the one being made.
TEST(Unshrink, AfterAPartialClearTheEntryBeforeItIsMadeInTheLowestFreedCode) {
  struct Case {
    const char* name;
    std::vector<uint8_t> packed;
    std::string bytes;
  };
  const Case cases[] = {
      {"entry_after_clear", bits_of({{'a', 9}, {'b', 9}, {256, 9}, {2, 9}, {'c', 9}, {257, 9}}), "abcbc"},
      {"code_being_made", bits_of({{'a', 9}, {'b', 9}, {257, 9}, {256, 9}, {2, 9}, {'x', 9}, {258, 9}}), "ababxxx"},
  };
  for (const Case& c : cases) {
    auto expander = make_unshrink(store_of(c.packed), c.bytes.size());
    const Expanded out = expand_all(*expander);
    EXPECT_EQ(out.status, ExpandStatus::end) << c.name;
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), c.bytes) << c.name;
  }
}

TEST(Unreduce, FollowerSetsAndIndexesOutOfRangeAreDamage) {
  std::vector<std::pair<uint32_t, int>> too_many = {{33, 6}};
  auto expander = make_unreduce(store_of(bits_of({{33, 6}})), 10, 1);
  EXPECT_EQ(expand_all(*expander).status, ExpandStatus::damaged);
  // Byte 0's set holds 3 bytes (2 index bits); index 3 is none of them.
  std::vector<uint8_t> packed = bits_of({{0, 6}});
  std::vector<std::pair<uint32_t, int>> fields;
  for (int j = 255; j > 0; --j) fields.push_back({0, 6});
  fields.insert(fields.end(), {{3, 6}, {'a', 8}, {'b', 8}, {'c', 8}, {0, 1}, {3, 2}});
  std::vector<uint8_t> bytes;
  int used = 0;
  for (const auto& [value, count] : fields) {
    for (int i = 0; i < count; ++i) {
      if (used == 0) bytes.push_back(0);
      bytes.back() = static_cast<uint8_t>(bytes.back() | (((value >> i) & 1) << used));
      used = (used + 1) % 8;
    }
  }
  auto bad_index = make_unreduce(store_of(bytes), 10, 1);
  EXPECT_EQ(expand_all(*bad_index).status, ExpandStatus::damaged);
}

TEST(Unreduce, ACopyFromBeforeTheStartGivesZeros) {
  // No followers anywhere; then the escape, V = 1 (length 1 + 3), distance 10.
  std::vector<uint8_t> bytes(192, 0);  // 256 counts of 6 zero bits
  for (uint8_t b : {uint8_t{'x'}, uint8_t{0x90}, uint8_t{1}, uint8_t{9}}) bytes.push_back(b);
  auto expander = make_unreduce(store_of(bytes), 5, 1);
  const Expanded out = expand_all(*expander);
  EXPECT_EQ(out.status, ExpandStatus::end);
  EXPECT_TRUE(out.bytes == (std::vector<uint8_t>{'x', 0, 0, 0, 0}));
}

// The format's own example: lengths 3,3,3,3,3,2,4,4 give the codes 101, 001,
// 110, 010, 100, 11, 1000, 0000 as they lie in the stream, written as numbers:
// the bit on the right is read first.
TEST(ShannonFanoTree, TheFormatsExampleTreeDecodes) {
  const uint8_t lengths[] = {3, 3, 3, 3, 3, 2, 4, 4};
  const auto tree = ShannonFanoTree::from_lengths(lengths);
  ASSERT_TRUE(tree);
  const char* stream_codes[] = {"101", "001", "110", "010", "100", "11", "1000", "0000"};
  for (uint16_t value = 0; value < 8; ++value) {
    const std::string code = stream_codes[value];
    PackedBits bits(store_of({static_cast<uint8_t>(std::stoul(code, nullptr, 2))}));
    EXPECT_EQ(tree->decode(bits), value) << stream_codes[value];
  }
}

TEST(ShannonFanoTree, LengthsWhoseCodesOverlapAreRefused) {
  const uint8_t one_and_two[] = {1, 2};     // "0" begins "00"
  const uint8_t too_many[] = {1, 1, 1};     // three codes of one bit
  const uint8_t zero[] = {0, 1};
  EXPECT_FALSE(ShannonFanoTree::from_lengths(one_and_two));
  EXPECT_FALSE(ShannonFanoTree::from_lengths(too_many));
  EXPECT_FALSE(ShannonFanoTree::from_lengths(zero));
  const uint8_t incomplete[] = {2, 2, 2};  // a code of no value is left
  EXPECT_TRUE(ShannonFanoTree::from_lengths(incomplete));
}

TEST(Explode, TreesThatDoNotAddUpAreDamage) {
  // A length tree of one stored byte: 16 values, not 64.
  auto expander = make_explode(store_of({0x00, 0xF5}), 10, {});
  EXPECT_EQ(expand_all(*expander).status, ExpandStatus::damaged);
  // 4 × 16 values of 6 bits, then a distance tree of 80 values.
  auto too_many = make_explode(store_of({0x03, 0xF5, 0xF5, 0xF5, 0xF5, 0x04, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5}), 10, {});
  EXPECT_EQ(expand_all(*too_many).status, ExpandStatus::damaged);
}

// Seeds for the fuzz targets, from the encoders: written when
// RETROSCAN_WRITE_SEEDS is set, into the source's fuzz corpus.
TEST(ZipMethods, FuzzSeeds) {
  if (!std::getenv("RETROSCAN_WRITE_SEEDS")) GTEST_SKIP() << "RETROSCAN_WRITE_SEEDS is not set";
  const auto text = text_bytes(3000);
  for (const Method& method : METHODS) {
    const PackedZipMember m = packed_member("A", method.method, text, method.implode);
    const std::string target = method.method == 1 ? "unshrink" : method.method == 6 ? "explode" : "unreduce";
    const auto folder = std::filesystem::path(RETROSCAN_SOURCE_DIR) / "fuzz" / "corpus" / target;
    std::filesystem::create_directories(folder);
    // Byte 0: the factor or the flags; bytes 1-3: the size, lowest first.
    std::vector<uint8_t> seed = {static_cast<uint8_t>(method.method == 6 ? m.flags : method.method - 1),
                                 static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8), 0};
    seed.insert(seed.end(), m.packed.begin(), m.packed.end());
    std::ofstream(folder / (std::string(method.name) + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  }
}

}  // namespace
}  // namespace rs::test
