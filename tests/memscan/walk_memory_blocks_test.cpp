#include <gtest/gtest.h>

#include "memscan/memory_scan.h"
#include "scan_layout.h"
#include "support/case_name.h"

namespace rs::test {
namespace {

class WalkMemoryBlocksTest : public ScanLayout {
 protected:
  // A chain of its own from 0600h: two blocks and the last.
  std::vector<uint16_t> three_blocks() {
    memory.list_of_lists({0x0100, 0x0026}, 0x0600);
    return memory.chain(0x0600, {{8, 0x0100}, {0x0702, 0x0200}, {0, 0x0300}});
  }
};

TEST_F(WalkMemoryBlocksTest, TestsEveryBlockAndTheSegmentPastTheLast) {
  const std::vector<uint16_t> segments = three_blocks();
  ASSERT_EQ(segments.size(), 4u);
  for (uint16_t segment : segments) {
    memory.plant(12, segment);
    const ResidentFind found = walk_memory_blocks();
    EXPECT_TRUE(found.found) << std::hex << segment;
    EXPECT_EQ(found.index, 12);
    EXPECT_EQ(found.segment, segment);
    memory.bytes(segment, 0x0fe, {0});
  }
}

TEST_F(WalkMemoryBlocksTest, EndsAfterTheSegmentPastTheLastBlock) {
  const uint16_t past = three_blocks().back();
  memory.block(past, MARK_NEXT, 0, 0x0010).plant(12, static_cast<uint16_t>(past + 0x11));
  EXPECT_FALSE(walk_memory_blocks().found);
}

TEST_F(WalkMemoryBlocksTest, AFirstBlockMarkedLastIsTheOnlyOneTested) {
  memory.list_of_lists({0x0100, 0x0026}, 0x0600);
  const std::vector<uint16_t> segments = memory.chain(0x0600, {{0, 0x0100}});
  memory.plant(12, segments[1]);
  EXPECT_FALSE(walk_memory_blocks().found);
  memory.plant(13, segments[0]);
  EXPECT_EQ(walk_memory_blocks().index, 13);
}

TEST_F(WalkMemoryBlocksTest, FindsTheFirstBlockThroughTheWordBeforeTheListOfLists) {
  memory.list_of_lists({0x0110, 0x0002}, 0x0600);
  memory.chain(0x0600, {{8, 0x0100}});
  memory.plant(22, 0x0600);
  const ResidentFind found = walk_memory_blocks();
  EXPECT_EQ(found.index, 22);
  EXPECT_EQ(found.segment, 0x0600);
}

// Chains that DOS would never leave: the walk must end on them, and must not
// test anything outside conventional memory.
struct BrokenChain {
  const char* name;
  std::vector<std::array<uint16_t, 3>> blocks;  // segment, mark, size
  uint16_t virus;                               // where a virus lies that the walk must not reach
};

class BrokenChainTest : public ScanLayout, public ::testing::WithParamInterface<BrokenChain> {};

TEST_P(BrokenChainTest, TheWalkEnds) {
  const BrokenChain& c = GetParam();
  memory.list_of_lists({0x0100, 0x0026}, c.blocks.front()[0]);
  for (const auto& [segment, mark, size] : c.blocks) {
    memory.block(segment, static_cast<uint8_t>(mark), 8, size);
  }
  memory.plant(12, c.virus);
  EXPECT_FALSE(walk_memory_blocks().found);
  memory_scan();
  EXPECT_EQ(machine->memory.byte(c.virus, 0x0a7), 0) << "the virus was reached";
}

INSTANTIATE_TEST_SUITE_P(
    Chains, BrokenChainTest,
    ::testing::Values(
        // 'M' blocks right up to the top and beyond it.
        BrokenChain{"NoLastBlock", {{0x0600, 'M', 0x4FFF}, {0x5600, 'M', 0x49FF}, {0xA000, 'M', 0x0FFF}}, 0xB000},
        // A size that wraps round in 16 bits leads back to the block itself.
        BrokenChain{"LoopsToItself", {{0x0600, 'M', 0xFFFF}}, 0x0601},
        // A size that wraps round to an earlier block.
        BrokenChain{"LoopsBack", {{0x0600, 'M', 0x0100}, {0x0701, 'M', 0xFEFF}}, 0x0601},
        // A size that leads past 640 KiB.
        BrokenChain{"PastConventionalMemory", {{0x0600, 'M', 0x8FFF}, {0x9600, 'M', 0x1000}}, 0xA601},
        // A first block above conventional memory.
        BrokenChain{"FirstBlockAboveTheTop", {{0xC000, 'Z', 0x0100}}, 0xC000}),
    CaseName());

}  // namespace
}  // namespace rs::test
