#include "memscan/memory_scan.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/findings.h"
#include "common/message_table.h"
#include "memscan/neutralisation.h"
#include "memscan/resident_search.h"
#include "platform/pc.h"

namespace rs {
namespace {

constexpr uint32_t LOW_MEMORY_START = 0x0801;
constexpr uint32_t BELOW_TOP_PARAGRAPHS = 0x780;  // 30 KB
constexpr uint32_t PARAGRAPHS_PER_KILOBYTE = 64;

struct SegmentRange {
  uint32_t first = 0;
  uint32_t end = 0;  // not included
};

// Where viruses sit that take memory off the top and lower the BIOS's
// memory size. Counted in 32 bits: a size of 0 leaves nothing to search,
// and a range past the first megabyte matches nothing.
SegmentRange top_of_memory_range(uint16_t kilobytes) {
  const uint32_t top = kilobytes * PARAGRAPHS_PER_KILOBYTE;
  if (kilobytes % 64 == 0) {
    if (top < BELOW_TOP_PARAGRAPHS) return {};
    return {top - BELOW_TOP_PARAGRAPHS, top - BELOW_TOP_PARAGRAPHS + 1};
  }
  const uint32_t next_boundary = (kilobytes + 63u) / 64u * 64u * PARAGRAPHS_PER_KILOBYTE;
  return {top, next_boundary};
}

constexpr std::string_view LOW_MEMORY = "low memory";
constexpr std::string_view TOP_OF_MEMORY = "top of memory";
constexpr std::string_view BLOCK_CHAIN = "memory block chain";
constexpr std::string_view AFTER_BLOCK = "segment after a memory block";

// The bytes now at the addresses written, in runs of consecutive addresses.
std::vector<MemoryWrite> writes_made(const std::vector<uint32_t>& written) {
  std::vector<MemoryWrite> writes;
  for (const uint32_t address : written) {
    if (writes.empty() || writes.back().address + writes.back().bytes.size() != address) {
      writes.push_back({address, {}});
    }
    writes.back().bytes.push_back(pc().memory.byte(address));
  }
  return writes;
}

void tell_found(const ResidentFind& found, std::string_view search, const std::vector<uint32_t>& written,
                std::string_view left_alone = {}) {
  findings().resident_found({found.index, found.segment, search, writes_made(written), left_alone});
}

// Up to this program's own block: the signature table lives in the program's
// data, not below it, so it is never found.
void search_low_memory() {
  const uint16_t program = pc().dos.program_segment();
  uint32_t segment = LOW_MEMORY_START;
  for (;;) {
    const ResidentFind found = search_segments(segment, program);
    if (!found.found) return;
    const PatchRow* row = low_memory_patch(found.index);
    if (row == nullptr) {
      tell_found(found, LOW_MEMORY, {}, reason_text("resident_no_low_memory_writes"));
      return;
    }
    tell_found(found, LOW_MEMORY, neutralise(*row, found.segment));
    segment = found.segment + 1u;
  }
}

// False when a virus was found that this phase cannot disable: the scan ends.
// Returns the addresses written.
bool neutralise_at_top(const ResidentFind& found, std::string_view search, std::vector<uint32_t>& written) {
  const PatchRow* row = top_of_memory_patch(found.index);
  if (row == nullptr) {
    tell_found(found, search, {}, reason_text("resident_no_top_writes"));
    return false;
  }
  const std::vector<uint32_t> made = neutralise(*row, found.segment);
  tell_found(found, search, made);
  written.insert(written.end(), made.begin(), made.end());
  return true;
}

bool search_top_of_memory() {
  const SegmentRange range = top_of_memory_range(pc().memory.conventional_kilobytes());
  if (range.first >= range.end) return true;
  uint32_t segment = range.first;
  for (;;) {
    const ResidentFind found = search_segments(segment, range.end);
    if (!found.found) return true;
    std::vector<uint32_t> written;
    if (!neutralise_at_top(found, TOP_OF_MEMORY, written)) return false;
    segment = found.segment + 1u;
  }
}

// Where the walk after a find takes up the path of the walk before: at the
// first block whose test or step read a byte written since (or from the
// first block, when the word that names it was written), and at the block
// just found at the latest. Up to there it would go the same way, read the
// same bytes and find nothing, so starting there gives what starting again
// from the first block gives.
size_t unchanged_path(const ChainPath& path, const std::vector<uint32_t>& written) {
  const FarPointer lists = pc().dos.list_of_lists();
  const uint32_t first_word = Memory::linear(lists.segment, static_cast<uint16_t>(lists.offset - 2));
  const uint32_t reach = block_read_reach();
  size_t resume = path.size() - 1;
  for (const uint32_t address : written) {
    if (address == first_word || address == ((first_word + 1) & (Memory::SIZE - 1))) return 0;
    const auto reached = std::ranges::partition_point(
        path, [&](uint16_t block) { return block * 16u + reach <= address; });
    resume = std::min(resume, static_cast<size_t>(reached - path.begin()));
  }
  return resume;
}

// Each walk starts again from the first block. A block found once is passed
// over by every later walk: entry 13's writes leave both its signatures as
// they were, and a block whose virus has no row here is left untouched
// rather than given another virus's writes (nothing was disabled there, so
// the segment after it is not tested either). Either would otherwise be found
// again at once; this way every walk after a find tests one block fewer, and
// the viruses further along the chain are still reached. A walk takes up the
// path of the one before where nothing it read has changed, so a dump whose
// every block holds a virus does not cost a walk over the whole chain for
// each of them.
void search_chain() {
  SegmentSet passed;
  ChainPath path;
  size_t resume = 0;
  for (;;) {
    const ResidentFind found = walk_memory_blocks(passed, path, resume);
    if (!found.found) return;
    passed.set(found.segment);
    std::vector<uint32_t> written;
    if (const PatchRow* row = chain_patch(found.index)) {
      written = neutralise(*row, found.segment);
      tell_found(found, BLOCK_CHAIN, written);
      const auto after_block = static_cast<uint16_t>(found.segment + 1);
      const ResidentFind after = find_resident(after_block, found.segment);
      if (after.found && !neutralise_at_top(after, AFTER_BLOCK, written)) return;
    } else {
      tell_found(found, BLOCK_CHAIN, {}, reason_text("resident_no_chain_writes"));
    }
    resume = unchanged_path(path, written);
  }
}

}  // namespace

void memory_scan() {
  pc().memory.disable_interrupts();
  search_low_memory();
  if (search_top_of_memory()) search_chain();
  pc().memory.enable_interrupts();
}

}  // namespace rs
