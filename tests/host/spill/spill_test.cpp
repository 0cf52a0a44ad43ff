// What outgrows memory goes to unnamed files: spools of bytes, sorted runs
// and the stores made of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/spill/bloom_filter.h"
#include "host/spill/sorted_run.h"
#include "host/spill/sorted_store.h"
#include "host/spill/spool.h"

namespace rs::test {
namespace {

TEST(Spool, MovesToAnUnnamedFilePastItsLimitAndReadsBackTheSame) {
  Spool spool;
  constexpr uint64_t PIECE = SPOOL_MEMORY_LIMIT / 16;
  std::vector<uint8_t> block(PIECE);
  for (uint64_t i = 0; i < 17; ++i) {
    std::fill(block.begin(), block.end(), static_cast<uint8_t>(i));
    ASSERT_TRUE(spool.append(block));
    EXPECT_EQ(spool.in_file(), i == 16) << i;
  }
  EXPECT_EQ(spool.size(), 17 * PIECE);
  std::vector<uint8_t> across(4);
  ASSERT_TRUE(spool.read(16 * PIECE - 2, across));
  EXPECT_EQ(across, (std::vector<uint8_t>{15, 15, 16, 16}));
  spool.truncate(10);
  EXPECT_EQ(spool.size(), 10u);
  EXPECT_FALSE(spool.read(8, across));
}

std::string numbered(const char* format, int i) {
  char name[64];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

TEST(BloomFilter, SaysMaybeForEveryKeyAddedAndSeldomForOthers) {
  constexpr int KEYS = 10'000;
  BloomFilter bloom(KEYS);
  for (int i = 0; i < KEYS; ++i) bloom.add(BloomFilter::hash(numbered("in%d", i)));
  int maybe = 0;
  for (int i = 0; i < KEYS; ++i) {
    ASSERT_TRUE(bloom.may_hold(BloomFilter::hash(numbered("in%d", i))));
    maybe += bloom.may_hold(BloomFilter::hash(numbered("out%d", i))) ? 1 : 0;
  }
  EXPECT_LT(maybe, KEYS / 50);
}

// A run of many blocks, in an unnamed file: every key found with its value,
// keys between and around them not, and a cursor from any key on gives the
// records in order across the blocks.
TEST(SortedRun, FindsEveryKeyAndReadsOnFromAnyOneAcrossBlocks) {
  constexpr int RECORDS = 5'000;
  for (const size_t bloom : {size_t{0}, size_t{RECORDS}}) {
    RunWriter writer(bloom);
    for (int i = 0; i < RECORDS; ++i) writer.add(numbered("key %06d", i * 2), numbered("value of %d", i));
    const auto run = writer.finish();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->records(), static_cast<uint64_t>(RECORDS));
    EXPECT_GT(run->bytes(), 10 * RUN_BLOCK_BYTES);
    std::string value;
    for (int i = 0; i < RECORDS; i += 7) {
      ASSERT_TRUE(run->get(numbered("key %06d", i * 2), value)) << i;
      EXPECT_EQ(value, numbered("value of %d", i));
      EXPECT_FALSE(run->get(numbered("key %06d", i * 2 + 1), value)) << i;
    }
    EXPECT_FALSE(run->get("", value));
    EXPECT_FALSE(run->get("key", value));
    EXPECT_FALSE(run->get("zzz", value));
    for (const int from : {0, 1, 777, 4321, 9997, 9998, 9999}) {
      RunCursor cursor(run, numbered("key %06d", from));
      int expected = (from + 1) / 2;
      for (; cursor.valid(); cursor.next(), ++expected) {
        ASSERT_EQ(cursor.key(), numbered("key %06d", expected * 2));
        ASSERT_EQ(cursor.value(), numbered("value of %d", expected));
      }
      EXPECT_EQ(expected, RECORDS) << from;
      EXPECT_FALSE(cursor.failed());
    }
  }
}

TEST(SortedRun, EmptyKeysAndValuesAndBytesOfEveryValueAreKept) {
  RunWriter writer;
  const std::string binary("a\0b\xff", 4);
  writer.add("", "empty key");
  writer.add(binary, "");
  writer.add("b", binary);
  const auto run = writer.finish();
  ASSERT_TRUE(run);
  std::string value;
  ASSERT_TRUE(run->get("", value));
  EXPECT_EQ(value, "empty key");
  ASSERT_TRUE(run->get(binary, value));
  EXPECT_EQ(value, "");
  ASSERT_TRUE(run->get("b", value));
  EXPECT_EQ(value, binary);
  EXPECT_FALSE(run->get(std::string("a\0b", 3), value));
}

// Against a map, over enough records that the store writes hundreds of runs
// and merges them tier on tier: the last value of each key, every key once
// in a cursor, in order, from any key on; with Bloom filters and without.
TEST(SortedStore, KeepsTheLastValueOfEachKeyAsAMapDoesWhileItsRunsGrowAndMerge) {
  for (const StoreUse use : {StoreUse::lookups, StoreUse::in_order}) {
    SortedStore store(use, 16 << 10);
    std::map<std::string, std::string> expected;
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 20'000; ++i) {
        const int k = (i * 7919 + round * 13) % 30'000;
        const std::string key = numbered("name %05d", k);
        const std::string value = numbered("round %d", round) + std::string(static_cast<size_t>(i % 40), 'x');
        store.put(key, value);
        expected[key] = value;
      }
    }
    std::string value;
    for (const auto& [key, wanted] : expected) {
      ASSERT_TRUE(store.get(key, value)) << key;
      ASSERT_EQ(value, wanted) << key;
    }
    EXPECT_FALSE(store.contains("name 30000"));
    EXPECT_FALSE(store.contains("name"));
    for (const std::string& from :
         {std::string(), std::string("name 12345"), std::string("name 12345x"), std::string("zz")}) {
      auto wanted = expected.lower_bound(from);
      for (auto cursor = store.seek(from); cursor.valid(); cursor.next(), ++wanted) {
        ASSERT_NE(wanted, expected.end());
        ASSERT_EQ(cursor.key(), wanted->first);
        ASSERT_EQ(cursor.value(), wanted->second);
      }
      EXPECT_EQ(wanted, expected.end()) << from;
    }
  }
}

// Written out, nothing is left in memory, and the records read the same.
TEST(SortedStore, AFrozenStoreReadsAsBefore) {
  SortedStore store;
  store.put("b", "2");
  store.put("a", "1");
  auto before = store.seek();
  store.freeze();
  store.put("c", "3");
  std::string value;
  ASSERT_TRUE(store.get("a", value));
  EXPECT_EQ(value, "1");
  std::vector<std::string> keys;
  for (auto cursor = store.seek(); cursor.valid(); cursor.next()) keys.emplace_back(cursor.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
  std::vector<std::string> seen;
  for (; before.valid(); before.next()) seen.emplace_back(before.key());
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"})) << "a cursor keeps what it was reading";
}

}  // namespace
}  // namespace rs::test
