#include <gtest/gtest.h>

#include "memscan/memory_scan.h"
#include "scan_layout.h"
#include "support/case_name.h"

namespace rs::test {
namespace {

using namespace layout;

// The writes of a few rows, as offsets from the virus's segment.
const std::vector<ExpectedWrite> ENTRY_0_LOW = {{0x25b, {0xEB, 0x1C}}, {0x21e, {0xEB, 0x36}}};
const std::vector<ExpectedWrite> ENTRY_1_LOW = {{0x11f, {0xEB, 0x0D}}, {0x546, {0xEB, 0x0E}}};
const std::vector<ExpectedWrite> ENTRY_3_TOP = {{0x276, {0xCD, 0x6D, 0xCA, 0x02, 0x00}}};
const std::vector<ExpectedWrite> ENTRY_4_TOP = {{0x0da, {0xEB, 0x47}}, {0x2e6, {0xE9, 0xDA, 0x00}}};
const std::vector<ExpectedWrite> ENTRY_12_CHAIN = {{0x0a7, {0xEB, 0x03}}, {0x0fe, {0x00, 0x00}}};
const std::vector<ExpectedWrite> ENTRY_22_CHAIN = {{0x0f5, {0xEB, 0x03}}, {0x0ff, {0x00, 0x00}}};

class MemoryScanTest : public ScanLayout {
 protected:
  // Runs the scan; the bytes it wrote must be exactly `expected`.
  void expect_scan_writes(const MemoryChanges& expected) {
    const std::vector<uint8_t> before = memory_snapshot(machine->memory);
    memory_scan();
    EXPECT_EQ(memory_writes(before, machine->memory, expected), expected);
  }
};

TEST_F(MemoryScanTest, CleanMemoryIsLeftAsItIsWithInterruptsOn) {
  machine->memory.disable_interrupts();
  expect_scan_writes(MemoryChanges{});
  EXPECT_TRUE(machine->memory.interrupts_enabled());
}

struct LowRange {
  const char* name;
  uint16_t program;
  uint16_t virus;
  bool neutralised;
};

class LowMemoryRangeTest : public MemoryScanTest, public ::testing::WithParamInterface<LowRange> {};

TEST_P(LowMemoryRangeTest, SearchesFrom0801hUpToTheProgram) {
  const LowRange& c = GetParam();
  machine->dos.set_program_segment(c.program);
  memory.plant(0, c.virus);
  expect_scan_writes(c.neutralised ? expected_changes(c.virus, ENTRY_0_LOW) : MemoryChanges{});
}

INSTANTIATE_TEST_SUITE_P(Bounds, LowMemoryRangeTest,
                         ::testing::Values(LowRange{"BelowTheStart", 0x2000, 0x0800, false},
                                           LowRange{"AtTheStart", 0x2000, 0x0801, true},
                                           LowRange{"JustBelowTheProgram", 0x2000, 0x1FFF, true},
                                           LowRange{"AtTheProgram", 0x2000, 0x2000, false},
                                           LowRange{"ProgramAtTheStart", 0x0801, 0x0801, true},
                                           LowRange{"ProgramBelowTheStart", 0x0000, 0x0801, true},
                                           LowRange{"PastTheStartWhenTheProgramIsBelow", 0x0000, 0x0802,
                                                    false}),
                         CaseName());

struct TopRange {
  const char* name;
  uint16_t kilobytes;
  uint16_t virus;
  bool neutralised;
};

class TopOfMemoryRangeTest : public MemoryScanTest, public ::testing::WithParamInterface<TopRange> {};

TEST_P(TopOfMemoryRangeTest, SearchesTheRangeTheMemorySizeGives) {
  const TopRange& c = GetParam();
  memory.kilobytes(c.kilobytes).plant(3, c.virus);
  expect_scan_writes(c.neutralised ? expected_changes(c.virus, ENTRY_3_TOP) : MemoryChanges{});
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TopOfMemoryRangeTest,
    ::testing::Values(TopRange{"K640Only9880h", 640, 0x9880, true},
                      TopRange{"K640Not987Fh", 640, 0x987F, false},
                      TopRange{"K640Not9881h", 640, 0x9881, false},
                      TopRange{"K640NotAtTheTop", 640, 0x9FC0, false},
                      TopRange{"K639From9FC0h", 639, 0x9FC0, true},
                      TopRange{"K639To9FFFh", 639, 0x9FFF, true},
                      TopRange{"K639Not9FBFh", 639, 0x9FBF, false},
                      TopRange{"K639NotA000h", 639, 0xA000, false},
                      TopRange{"K576Only8880h", 576, 0x8880, true},
                      TopRange{"K513From8040h", 513, 0x8040, true},
                      TopRange{"K513To8FFFh", 513, 0x8FFF, true},
                      // 30 KB below no memory at all: nothing is searched, not F880h.
                      TopRange{"K0Nothing", 0, 0xF880, false}),
    CaseName());

TEST_F(MemoryScanTest, Entry9At1234hGetsItsTwoWrites) {
  memory.plant(9, 0x1234);
  expect_scan_writes(expected_changes(0x1234, {{0x898, {0xEB, 0xF9}}, {0xa57, {0xE9, 0xBE, 0x00}}}));
}

TEST_F(MemoryScanTest, ALowHitWithoutARowEndsLowMemoryWithoutAWrite) {
  memory.plant(3, 0x0900).plant(0, 0x1000).plant(1, 0x1800);
  expect_scan_writes(MemoryChanges{});
}

TEST_F(MemoryScanTest, ALowHitWithoutARowStillLeavesTheTopAndTheChainToSearch) {
  memory.plant(3, 0x0900).plant(3, TOP_VIRUS).plant(12, RESIDENT_BLOCK);
  expect_scan_writes(expected_changes(TOP_VIRUS, ENTRY_3_TOP) +
                        expected_changes(RESIDENT_BLOCK, ENTRY_12_CHAIN));
}

// Two viruses in neighbouring paragraphs: after the first is disabled the
// search goes on with the very next segment. With 640 KiB that segment lies
// past the single segment searched at the top, and is tested all the same.
struct Neighbours {
  const char* name;
  uint16_t kilobytes;
  uint16_t first;
  int first_entry;
  int second_entry;
  std::vector<ExpectedWrite> first_writes;
  std::vector<ExpectedWrite> second_writes;
};

class NeighboursTest : public MemoryScanTest, public ::testing::WithParamInterface<Neighbours> {};

TEST_P(NeighboursTest, TheSearchGoesOnWithTheNextSegment) {
  const Neighbours& c = GetParam();
  const auto second = static_cast<uint16_t>(c.first + 1);
  memory.kilobytes(c.kilobytes).plant(c.first_entry, c.first).plant(c.second_entry, second);
  expect_scan_writes(expected_changes(c.first, c.first_writes) + expected_changes(second, c.second_writes));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, NeighboursTest,
    ::testing::Values(Neighbours{"LowMemory", 640, 0x1000, 0, 1, ENTRY_0_LOW, ENTRY_1_LOW},
                      Neighbours{"TopOf639K", 639, 0x9FC0, 3, 4, ENTRY_3_TOP, ENTRY_4_TOP},
                      Neighbours{"PastTheSingleSegmentOf640K", 640, 0x9880, 3, 4, ENTRY_3_TOP, ENTRY_4_TOP}),
    CaseName());

// Entry 2's write changes neither of its signatures; the segment just disabled
// is not tested again.
TEST_F(MemoryScanTest, AVirusStillMatchingAfterItsWritesIsDisabledOnce) {
  memory.plant(2, 0x1000);
  expect_scan_writes(expected_changes(0x1000, {{0x1bc, {0xEB, 0x0A}}}));
}

TEST_F(MemoryScanTest, ATopHitWithoutARowEndsTheScanBeforeTheChain) {
  memory.plant(0, TOP_VIRUS).plant(12, RESIDENT_BLOCK);
  machine->memory.disable_interrupts();
  expect_scan_writes(MemoryChanges{});
  EXPECT_TRUE(machine->memory.interrupts_enabled());
}

TEST_F(MemoryScanTest, TheSegmentAfterADisabledBlockIsTestedAsAtTheTop) {
  memory.plant(12, RESIDENT_BLOCK).plant(3, RESIDENT_BLOCK + 1);
  expect_scan_writes(expected_changes(RESIDENT_BLOCK, ENTRY_12_CHAIN) +
                        expected_changes(RESIDENT_BLOCK + 1, ENTRY_3_TOP));
}

TEST_F(MemoryScanTest, AVirusWithoutATopRowAfterADisabledBlockEndsTheScan) {
  memory.plant(12, RESIDENT_BLOCK).plant(0, RESIDENT_BLOCK + 1).plant(22, FREE_BLOCK);
  expect_scan_writes(expected_changes(RESIDENT_BLOCK, ENTRY_12_CHAIN));
}

TEST_F(MemoryScanTest, TheChainIsDisabledBlockByBlock) {
  memory.plant(22, FREE_BLOCK).plant(12, RESIDENT_BLOCK).plant(12, PAST_CHAIN);
  expect_scan_writes(expected_changes(RESIDENT_BLOCK, ENTRY_12_CHAIN) +
                        expected_changes(FREE_BLOCK, ENTRY_22_CHAIN) +
                        expected_changes(PAST_CHAIN, ENTRY_12_CHAIN));
}

// Entry 16 puts back the bytes it overwrote in code it hooked. Here that code
// lies in an earlier block, where it completes entry 12's signature: only a
// walk that starts again from the first block finds it.
TEST_F(MemoryScanTest, TheWalkStartsAgainFromTheFirstBlock) {
  memory.plant(12, SHELL_BLOCK).bytes(SHELL_BLOCK, 0x0fe, {0, 0, 0, 0, 0});
  memory.plant(16, RESIDENT_BLOCK)
      .bytes(RESIDENT_BLOCK, 0x1245, {0xfe, 0x00, 0x00, 0x07})  // 0700:00FE, from its code one paragraph on
      .bytes(RESIDENT_BLOCK, 0x125b, {0xBA, 0x86, 0x02, 0xB9, 0x1C});
  memory_scan();
  EXPECT_EQ(machine->memory.byte(SHELL_BLOCK, 0x0a7), 0xEB);
  EXPECT_EQ(machine->memory.word(SHELL_BLOCK, 0x0fe), 0x0000);
  EXPECT_EQ(machine->memory.byte(SHELL_BLOCK, 0x100), 0x02);
}

// Entry 13's writes leave both its signatures standing: the block is disabled
// once and the walk goes on to the rest of the chain.
TEST_F(MemoryScanTest, Entry13IsDisabledOnceAndTheWalkGoesOn) {
  memory.plant(13, RESIDENT_BLOCK).plant(22, FREE_BLOCK);
  expect_scan_writes(expected_changes(RESIDENT_BLOCK, ENTRY_12_CHAIN) +
                        expected_changes(FREE_BLOCK, ENTRY_22_CHAIN));
  EXPECT_EQ(find_resident(RESIDENT_BLOCK, RESIDENT_BLOCK).index, 13);
}

// A virus found in the chain that the chain's table cannot disable is left
// untouched, and the walk goes on past its block.
TEST_F(MemoryScanTest, AChainHitWithoutARowIsPassedOver) {
  memory.plant(0, RESIDENT_BLOCK).plant(22, FREE_BLOCK);
  expect_scan_writes(expected_changes(FREE_BLOCK, ENTRY_22_CHAIN));
}

// A dump can hold a virus in every block of a long chain. Entry 10's
// signatures fit into one paragraph again and again, each block one
// paragraph long; the chain has no row for it, so every one of them is found
// and passed over in turn, and the walks still get to the last block.
TEST_F(MemoryScanTest, AChainOfThousandsOfVirusesIsWalkedToItsEnd) {
  constexpr uint16_t LAST_BLOCK = 0x9000;
  memory.block(RESIDENT_BLOCK, MARK_NEXT, 0x3001, 0);
  machine->memory.set_word(FREE_BLOCK, 3, 0);
  for (uint16_t segment = RESIDENT_BLOCK; segment < LAST_BLOCK; ++segment) memory.plant(10, segment);
  memory.block(LAST_BLOCK, MARK_LAST, 0x9001, 0x0FFF).plant(12, LAST_BLOCK);
  ASSERT_EQ(find_resident(0x8000, 0x8000).index, 10);
  expect_scan_writes(expected_changes(LAST_BLOCK, ENTRY_12_CHAIN));
}

// Entry 14's three handler writes are made where the vector of that interrupt
// is in use (its segment word is not 0); never into the vector table.
struct VectorCase {
  const char* name;
  uint16_t int08, int09, int16;  // the vectors' segment words
  std::vector<ExpectedWrite> writes;
};

class Entry14Test : public MemoryScanTest, public ::testing::WithParamInterface<VectorCase> {};

TEST_P(Entry14Test, HandlerWritesFollowTheVectors) {
  const VectorCase& c = GetParam();
  memory.vector(0x08, {c.int08, 0x0100}).vector(0x09, {c.int09, 0x0200}).vector(0x16, {c.int16, 0x0300});
  memory.plant(14, LOW_VIRUS).plant(0, LOW_VIRUS + 1);
  std::vector<ExpectedWrite> writes = {{0x42b, {0xEB, 0x17}}};
  writes.insert(writes.end(), c.writes.begin(), c.writes.end());
  expect_scan_writes(expected_changes(LOW_VIRUS, writes) + expected_changes(LOW_VIRUS + 1, ENTRY_0_LOW));
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Entry14Test,
    ::testing::Values(VectorCase{"NoneSet", 0, 0, 0, {}},
                      VectorCase{"AllAtTheVirus", LOW_VIRUS, LOW_VIRUS, LOW_VIRUS,
                                 {{0x3f3, {0xEB, 0x31}}, {0x749, {0xEB, 0x05}}, {0x3b1, {0xEB, 0x3B}}}},
                      VectorCase{"OnlyInt09", 0, 0xF000, 0, {{0x3f3, {0xEB, 0x31}}}},
                      VectorCase{"OnlyInt16", 0, 0, 0xF000, {{0x749, {0xEB, 0x05}}}},
                      VectorCase{"OnlyInt08", 0xF000, 0, 0, {{0x3b1, {0xEB, 0x3B}}}}),
    CaseName());

}  // namespace
}  // namespace rs::test
