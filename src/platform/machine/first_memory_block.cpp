#include "platform/machine/first_memory_block.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/machine/memory_chain.h"

namespace rs {
namespace {

// DOS 3.1 and later keep the NUL device's header inside the list of lists.
constexpr uint32_t LARGEST_SECTOR = 0x10;  // offsets in the list of lists
constexpr uint32_t NUL_ATTRIBUTE = 0x22 + 4;
constexpr uint32_t NUL_NAME = 0x2C;
constexpr std::array<uint8_t, 8> NUL_NAME_BYTES = {'N', 'U', 'L', ' ', ' ', ' ', ' ', ' '};
constexpr uint16_t CHARACTER_DEVICE = 0x8000;

// DOS lives in the first 64 KiB, below the blocks it hands out.
constexpr uint32_t DOS_AREA_END = 0x10000;
constexpr uint16_t ABOVE_BIOS_DATA = 0x0050;

struct ListCandidate {
  uint32_t list = 0;
  uint16_t first_block = 0;
  uint16_t blocks = 0;
};

bool plausible_sector_size(uint16_t bytes) {
  return bytes == 512 || bytes == 1024 || bytes == 2048 || bytes == 4096;
}

bool nul_name_at(const Memory& memory, uint32_t address) {
  for (uint32_t i = 0; i < NUL_NAME_BYTES.size(); ++i) {
    if (memory.byte(address + i) != NUL_NAME_BYTES[i]) return false;
  }
  return true;
}

// A list of lists at `list` whose fields look like DOS's, and whose first
// block starts a chain that ends in a 'Z' block.
std::optional<ListCandidate> list_candidate(const Memory& memory, uint32_t list,
                                            const std::vector<uint16_t>& lengths) {
  if (!plausible_sector_size(memory.word(list + LARGEST_SECTOR))) return std::nullopt;
  if ((memory.word(list + NUL_ATTRIBUTE) & CHARACTER_DEVICE) == 0) return std::nullopt;
  const uint16_t first = memory.word(list - 2);
  if (first < ABOVE_BIOS_DATA || first >= lengths.size()) return std::nullopt;
  if (memory.byte(first, 0) != BLOCK_MARK_NEXT || lengths[first] == 0) return std::nullopt;
  return ListCandidate{list, first, lengths[first]};
}

// Of the lists that pass, the one whose chain is longest; the lowest of
// those when several are as long.
std::optional<ListCandidate> find_list_of_lists(const Memory& memory, uint32_t below) {
  const std::vector<uint16_t> lengths = chain_lengths(memory);
  std::optional<ListCandidate> best;
  for (uint32_t name = 2 + NUL_NAME; name + NUL_NAME_BYTES.size() <= below; ++name) {
    if (!nul_name_at(memory, name)) continue;
    const std::optional<ListCandidate> candidate = list_candidate(memory, name - NUL_NAME, lengths);
    if (candidate && (!best || candidate->blocks > best->blocks)) best = candidate;
  }
  return best;
}

}  // namespace

std::optional<FirstMemoryBlock> find_first_memory_block(const Memory& memory, std::optional<uint16_t> given) {
  if (given) return FirstMemoryBlock{*given, FirstBlockSource::given};
  const std::optional<uint16_t> lowest_chain = find_memory_chain(memory);
  const uint32_t below = lowest_chain ? std::min(*lowest_chain * 16u, DOS_AREA_END) : DOS_AREA_END;
  if (const std::optional<ListCandidate> list = find_list_of_lists(memory, below)) {
    return FirstMemoryBlock{list->first_block, FirstBlockSource::list_of_lists, list->list};
  }
  if (!lowest_chain) return std::nullopt;
  return FirstMemoryBlock{*lowest_chain, FirstBlockSource::chain};
}

}  // namespace rs
