/*
 * Walks DOS memory control blocks and finds where a complete chain starts. The forward walk and
 * the table of lengths both accept a block only through well_formed_block, so they agree on what a
 * block is, and find_memory_chain picks its start from that table.
 */
#include "platform/machine/memory_chain.h"

namespace rs {
namespace {

constexpr uint16_t ABOVE_BIOS_DATA = 0x0050;
constexpr uint32_t TOP = Memory::CONVENTIONAL_END_SEGMENT;

std::optional<MemoryBlock> well_formed_block(const Memory& memory, uint32_t segment) {
  // Tested at 32 bits, before the segment is narrowed.
  if (segment >= TOP) return std::nullopt;
  const auto at = static_cast<uint16_t>(segment);
  const MemoryBlock block = {at, memory.byte(at, 0), memory.word(at, 1), memory.word(at, 3)};
  if (block.mark != BLOCK_MARK_NEXT && block.mark != BLOCK_MARK_LAST) return std::nullopt;
  // A block may end exactly at the top, as the last one of a full chain does.
  if (block.end() > TOP) return std::nullopt;
  return block;
}

}  // namespace

MemoryChain read_memory_chain(const Memory& memory, uint16_t first) {
  MemoryChain chain;
  uint32_t segment = first;
  while (const std::optional<MemoryBlock> block = well_formed_block(memory, segment)) {
    chain.blocks.push_back(*block);
    if (block->mark == BLOCK_MARK_LAST) {
      chain.ends_in_last = true;
      break;
    }
    // The end lies at least one paragraph higher, so the walk cannot loop: 1000h with 20h
    // paragraphs leads to 1021h.
    segment = block->end();
  }
  return chain;
}

// A block always ends above itself, so the lengths are known from the top
// down, each block looked at once.
std::vector<uint16_t> chain_lengths(const Memory& memory) {
  // The extra entry stands for the top itself: an 'M' block ending there finds 0, a broken chain.
  // It is dropped before returning.
  std::vector<uint16_t> lengths(TOP + 1, 0);
  for (uint32_t segment = TOP; segment-- > 0;) {
    const std::optional<MemoryBlock> block = well_formed_block(memory, segment);
    if (!block) continue;
    if (block->mark == BLOCK_MARK_LAST) {
      lengths[segment] = 1;
    } else if (lengths[block->end()] != 0) {
      lengths[segment] = static_cast<uint16_t>(lengths[block->end()] + 1);
    }
  }
  lengths.pop_back();
  return lengths;
}

std::optional<uint16_t> find_memory_chain(const Memory& memory) {
  const std::vector<uint16_t> lengths = chain_lengths(memory);
  for (uint32_t start = ABOVE_BIOS_DATA; start < TOP; ++start) {
    // A lone 'Z' block has length 1 as well, so the mark must be tested too.
    if (lengths[start] != 0 && memory.byte(static_cast<uint16_t>(start), 0) == BLOCK_MARK_NEXT) {
      return static_cast<uint16_t>(start);
    }
  }
  return std::nullopt;
}

}  // namespace rs
