#include "platform/machine/memory_chain.h"

namespace rs {
namespace {

constexpr uint16_t ABOVE_BIOS_DATA = 0x0050;
constexpr uint32_t TOP = Memory::CONVENTIONAL_END_SEGMENT;

std::optional<MemoryBlock> well_formed_block(const Memory& memory, uint32_t segment) {
  if (segment >= TOP) return std::nullopt;
  const auto at = static_cast<uint16_t>(segment);
  const MemoryBlock block = {at, memory.byte(at, 0), memory.word(at, 1), memory.word(at, 3)};
  if (block.mark != BLOCK_MARK_NEXT && block.mark != BLOCK_MARK_LAST) return std::nullopt;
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
    segment = block->end();
  }
  return chain;
}

// A chain that fails from one start fails from every block it passed
// through, so each block is followed at most once and a dump full of 'M'
// bytes is searched in linear time.
std::optional<uint16_t> find_memory_chain(const Memory& memory) {
  std::vector<bool> leads_nowhere(TOP);
  std::vector<uint32_t> passed;
  for (uint32_t start = ABOVE_BIOS_DATA; start < TOP; ++start) {
    if (leads_nowhere[start] || memory.byte(static_cast<uint16_t>(start), 0) != BLOCK_MARK_NEXT) continue;
    passed.clear();
    uint32_t segment = start;
    while (segment < TOP && !leads_nowhere[segment]) {
      const std::optional<MemoryBlock> block = well_formed_block(memory, segment);
      if (!block) break;
      if (block->mark == BLOCK_MARK_LAST) return static_cast<uint16_t>(start);
      passed.push_back(segment);
      segment = block->end();
    }
    for (uint32_t segment_passed : passed) leads_nowhere[segment_passed] = true;
  }
  return std::nullopt;
}

}  // namespace rs
