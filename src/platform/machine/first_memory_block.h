#pragma once

#include <cstdint>
#include <optional>

#include "platform/memory.h"

namespace rs {

enum class FirstBlockSource {
  given,          // by the user
  list_of_lists,  // the word in front of DOS's own list of lists
  chain,          // the lowest plausible chain of blocks
};

// Where the chain of memory control blocks of a memory dump starts, and how
// that was found.
struct FirstMemoryBlock {
  uint16_t segment = 0;
  FirstBlockSource source = FirstBlockSource::chain;
  uint32_t list_of_lists = 0;  // its linear address, when the source is list_of_lists
};

// The first block of a dump's chain. A block given wins; then the one that
// DOS's list of lists names, where the dump holds a list that looks like
// DOS's own; then the lowest chain that ends in a 'Z' block.
std::optional<FirstMemoryBlock> find_first_memory_block(const Memory& memory, std::optional<uint16_t> given);

}  // namespace rs
