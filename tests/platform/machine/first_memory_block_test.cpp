#include "platform/machine/first_memory_block.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/case_name.h"
#include "support/memory_builder.h"
#include "support/pc_fixture.h"

namespace rs::test {
namespace {

// Memory as a DOS laid out by an emulator leaves it: the list of lists at
// 0080:0026, the first block DOS names at 016F, and below it the shell's own
// block and its environment, which chain into 016F without being in DOS's
// chain.
constexpr FarPointer LISTS = {0x0080, 0x0026};
constexpr uint32_t LISTS_LINEAR = 0x0826;
constexpr uint16_t SHELL = 0x0117;
constexpr uint16_t FIRST = 0x016F;
constexpr uint16_t RESIDENT = 0x0190;

void dos_layout(MemoryBuilder& memory) {
  memory.kilobytes(640).dos_list_of_lists(LISTS, FIRST);
  memory.block(SHELL, MARK_NEXT, 0x0118, 0x0012).block(0x012A, MARK_NEXT, 0x0118, 0x0044);
  memory.chain(FIRST, {{8, 0x0020}, {0x0191, 0x0100}, {0, 0x9D6E}});
}

struct FirstBlockCase {
  const char* name;
  std::function<void(MemoryBuilder&, Memory&)> change;
  uint16_t segment;
  FirstBlockSource source;
};

class FirstMemoryBlockTest : public PcTest, public ::testing::WithParamInterface<FirstBlockCase> {};

TEST_P(FirstMemoryBlockTest, IsFound) {
  const FirstBlockCase& c = GetParam();
  MemoryBuilder memory(*machine);
  dos_layout(memory);
  c.change(memory, machine->memory);
  const std::optional<FirstMemoryBlock> first = find_first_memory_block(machine->memory, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->segment, c.segment);
  EXPECT_EQ(first->source, c.source);
  if (c.source == FirstBlockSource::list_of_lists && c.segment == FIRST) {
    EXPECT_EQ(first->list_of_lists, LISTS_LINEAR);
  }
}

constexpr auto FROM_LIST = FirstBlockSource::list_of_lists;
constexpr auto FROM_CHAIN = FirstBlockSource::chain;
constexpr uint16_t LIST = LISTS.offset;

void set_word(Memory& m, uint16_t offset, uint16_t value) { m.set_word(LISTS.segment, offset, value); }

INSTANTIATE_TEST_SUITE_P(
    Dumps, FirstMemoryBlockTest,
    ::testing::Values(
        FirstBlockCase{"TheListOfListsNamesIt", [](MemoryBuilder&, Memory&) {}, FIRST, FROM_LIST},
        FirstBlockCase{"ALargestSectorOf4096", [](MemoryBuilder&, Memory& m) { set_word(m, LIST + 0x10, 4096); },
                       FIRST, FROM_LIST},
        FirstBlockCase{"WithoutTheNulHeaderTheLowestChain",
                       [](MemoryBuilder&, Memory& m) { m.set_byte(LISTS.segment, LIST + 0x2C, 'X'); }, SHELL,
                       FROM_CHAIN},
        FirstBlockCase{"ALargestSectorOf8192IsNotDos",
                       [](MemoryBuilder&, Memory& m) { set_word(m, LIST + 0x10, 8192); }, SHELL, FROM_CHAIN},
        FirstBlockCase{"ALargestSectorOf768IsNotDos",
                       [](MemoryBuilder&, Memory& m) { set_word(m, LIST + 0x10, 768); }, SHELL, FROM_CHAIN},
        FirstBlockCase{"ANulThatIsABlockDeviceIsNotDos",
                       [](MemoryBuilder&, Memory& m) { set_word(m, LIST + 0x26, 0x0004); }, SHELL, FROM_CHAIN},
        FirstBlockCase{"AWordThatNamesNoBlock",
                       [](MemoryBuilder&, Memory& m) { set_word(m, LIST - 2, 0x0160); }, SHELL, FROM_CHAIN},
        FirstBlockCase{"AWordThatNamesTheLastBlockAlone",
                       [](MemoryBuilder&, Memory& m) { set_word(m, LIST - 2, 0x0291); }, SHELL, FROM_CHAIN},
        FirstBlockCase{"AWordThatNamesTheVectorTable",
                       [](MemoryBuilder& b, Memory& m) {
                         b.block(0x0010, MARK_LAST, 8, 0x0010);
                         set_word(m, LIST - 2, 0x0010);
                       },
                       SHELL, FROM_CHAIN},
        FirstBlockCase{"AChainThatBreaks",
                       [](MemoryBuilder& b, Memory&) {
                         b.block(0x0291, 'X', 0, 0x9D6E);
                         b.chain(0x0600, {{8, 0x0010}, {0, 0x9000}});
                       },
                       0x0600, FROM_CHAIN},
        FirstBlockCase{"AListAboveTheLowestChainIsNotLookedAt",
                       [](MemoryBuilder& b, Memory& m) {
                         m.set_byte(LISTS.segment, LIST + 0x2C, 'X');
                         b.dos_list_of_lists({0x0118, 0x0026}, FIRST);
                       },
                       SHELL, FROM_CHAIN},
        FirstBlockCase{"TheLongestChainWins",
                       [](MemoryBuilder& b, Memory&) { b.dos_list_of_lists({0x0060, 0x0026}, RESIDENT); },
                       FIRST, FROM_LIST},
        FirstBlockCase{"TheLongestChainWinsFromHigherUp",
                       [](MemoryBuilder& b, Memory&) { b.dos_list_of_lists({0x00A0, 0x0026}, SHELL); }, SHELL,
                       FROM_LIST}),
    CaseName());

using FirstBlockTest = PcTest;

TEST_F(FirstBlockTest, AFirstBlockGivenWinsOverTheListOfLists) {
  MemoryBuilder memory(*machine);
  dos_layout(memory);
  const std::optional<FirstMemoryBlock> first = find_first_memory_block(machine->memory, RESIDENT);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->segment, RESIDENT);
  EXPECT_EQ(first->source, FirstBlockSource::given);
}

TEST_F(FirstBlockTest, WithNoChainAndNoListNothingIsFound) {
  EXPECT_FALSE(find_first_memory_block(machine->memory, std::nullopt));
}

}  // namespace
}  // namespace rs::test
