#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/memory.h"

namespace rs {

inline constexpr uint8_t BLOCK_MARK_NEXT = 'M';
inline constexpr uint8_t BLOCK_MARK_LAST = 'Z';

// A DOS memory control block as it stands in memory.
struct MemoryBlock {
  uint16_t segment = 0;
  uint8_t mark = 0;
  uint16_t owner = 0;  // 0 free, 8 DOS, else the PSP of the program it belongs to
  uint16_t paragraphs = 0;

  uint32_t end() const { return segment + 1u + paragraphs; }
};

struct MemoryChain {
  std::vector<MemoryBlock> blocks;
  bool ends_in_last = false;  // the last block read is marked 'Z'
};

// The blocks from `first` on, as far as they are well formed: each marked
// 'M' or 'Z' and ending inside conventional memory. Stops after a 'Z'.
MemoryChain read_memory_chain(const Memory& memory, uint16_t first);

// For every segment below conventional memory's end, how many well-formed
// blocks a chain read from there holds, its 'Z' block included; 0 where the
// chain breaks before it reaches a 'Z'.
std::vector<uint16_t> chain_lengths(const Memory& memory);

// The lowest segment from 0050h on where a chain of 'M' blocks starts that
// ends in a 'Z' block inside conventional memory.
std::optional<uint16_t> find_memory_chain(const Memory& memory);

}  // namespace rs
