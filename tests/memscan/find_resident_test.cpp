#include <gtest/gtest.h>

#include "memscan/memory_scan.h"
#include "scan_layout.h"
#include "support/case_name.h"

namespace rs::test {
namespace {

class FindResidentTest : public ScanLayout {};

TEST_F(FindResidentTest, TestsTheFirstSegmentEvenWhenItIsNotBelowTheEnd) {
  memory.plant(0, 0x5000);
  for (uint16_t end : {uint16_t{0x5000}, uint16_t{0x4000}, uint16_t{0x0000}}) {
    const ResidentFind found = find_resident(0x5000, end);
    EXPECT_TRUE(found.found) << std::hex << end;
    EXPECT_EQ(found.segment, 0x5000);
  }
}

TEST_F(FindResidentTest, StopsBelowTheEnd) {
  memory.plant(0, 0x5000);
  EXPECT_FALSE(find_resident(0x4F00, 0x5000).found);
  const ResidentFind found = find_resident(0x4F00, 0x5001);
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.index, 0);
  EXPECT_EQ(found.segment, 0x5000);
}

TEST_F(FindResidentTest, TheLowestSegmentWinsOverTheLowestEntry) {
  memory.plant(34, 0x5000).plant(0, 0x5001);
  const ResidentFind found = find_resident(0x4000, 0x6000);
  EXPECT_EQ(found.index, 34);
  EXPECT_EQ(found.segment, 0x5000);
}

TEST_F(FindResidentTest, AtOneSegmentTheLowestEntryWins) {
  memory.plant(1, 0x5000).plant(0, 0x5000);
  EXPECT_EQ(find_resident(0x5000, 0x5000).index, 0);
}

struct SpoiledByte {
  const char* name;
  uint16_t offset;  // entry 0's bytes: signature1 at 25Bh, signature2 at 21Eh
};

class SpoiledSignatureTest : public ScanLayout, public ::testing::WithParamInterface<SpoiledByte> {};

TEST_P(SpoiledSignatureTest, EveryByteOfBothSignaturesCounts) {
  memory.plant(0, 0x5000).bytes(0x5000, GetParam().offset, {0x90});
  EXPECT_FALSE(find_resident(0x5000, 0x5000).found);
}

INSTANTIATE_TEST_SUITE_P(Entry0, SpoiledSignatureTest,
                         ::testing::Values(SpoiledByte{"FirstOfSignature1", 0x25b},
                                           SpoiledByte{"SecondOfSignature1", 0x25c},
                                           SpoiledByte{"LastOfSignature1", 0x261},
                                           SpoiledByte{"FirstOfSignature2", 0x21e},
                                           SpoiledByte{"LastOfSignature2", 0x224}),
                         CaseName());

// Entries 9 and 15 keep their own segment in two far jumps.
struct FarJumpCase {
  const char* name;
  uint16_t segment;   // where the bytes lie
  uint8_t low, high;  // the segment bytes inside both far jumps
  int entry;
  bool found;
};

class FarJumpSegmentTest : public ScanLayout, public ::testing::WithParamInterface<FarJumpCase> {};

TEST_P(FarJumpSegmentTest, MatchesOnlyWhereTheJumpsHoldTheirOwnSegment) {
  const FarJumpCase& c = GetParam();
  if (c.entry == 9) {
    memory.bytes(c.segment, 0x0ec, {0xEA, 0x57, 0x0A, c.low, c.high, 0xEA, 0x25})
        .bytes(c.segment, 0x0f6, {0xEA, 0x98, 0x08, c.low, c.high, 0xEA, 0x0E});
  } else {
    memory.bytes(c.segment, 0x0ec, {0xEA, 0xA8, 0x0A, c.low, c.high, 0xEA, 0x6D})
        .bytes(c.segment, 0x0f6, {0xEA, 0xE0, 0x08, c.low, c.high, 0xEA, 0x56});
  }
  const ResidentFind found = find_resident(c.segment, c.segment);
  EXPECT_EQ(found.found, c.found);
  if (c.found) {
    EXPECT_EQ(found.index, c.entry);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries9And15, FarJumpSegmentTest,
    ::testing::Values(FarJumpCase{"Entry9AtItsSegment", 0x1234, 0x34, 0x12, 9, true},
                      FarJumpCase{"Entry9OneParagraphOn", 0x1235, 0x34, 0x12, 9, false},
                      FarJumpCase{"Entry9BytesSwapped", 0x1234, 0x12, 0x34, 9, false},
                      FarJumpCase{"Entry9SegmentZero", 0x1234, 0x00, 0x00, 9, false},
                      FarJumpCase{"Entry15AtItsSegment", 0x1234, 0x34, 0x12, 15, true},
                      FarJumpCase{"Entry15HighInMemory", 0x9FC0, 0xC0, 0x9F, 15, true},
                      FarJumpCase{"Entry15OneParagraphOn", 0x9FC1, 0xC0, 0x9F, 15, false}),
    CaseName());

TEST_F(FindResidentTest, PlantedEntry9CarriesItsSegmentInBothJumps) {
  memory.plant(9, 0x1234);
  const std::vector<uint8_t> expected1 = {0xEA, 0x57, 0x0A, 0x34, 0x12};
  const std::vector<uint8_t> expected2 = {0xEA, 0x98, 0x08, 0x34, 0x12};
  for (uint16_t i = 0; i < 5; ++i) {
    EXPECT_EQ(machine->memory.byte(0x1234, static_cast<uint16_t>(0x0ec + i)), expected1[i]);
    EXPECT_EQ(machine->memory.byte(0x1234, static_cast<uint16_t>(0x0f6 + i)), expected2[i]);
  }
  EXPECT_EQ(find_resident(0x1000, 0x2000).segment, 0x1234);
}

// On a PC the addresses would wrap round to low memory; here a signature that
// does not fit below 1 MiB never matches, and the search does not go round.
TEST_F(FindResidentTest, NothingPastTheFirstMegabyteMatches) {
  memory.plant(24, 0xFFFE);  // its second signature wraps round to 0000:0008
  EXPECT_FALSE(find_resident(0xFFFE, 0xFFFE).found);
  memory.plant(0, 0x0000);
  EXPECT_FALSE(find_resident(0xFFFF, 0xFFFF).found);
}

}  // namespace
}  // namespace rs::test
