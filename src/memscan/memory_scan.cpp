#include "memscan/memory_scan.h"

#include <vector>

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

// Up to this program's own block: the signature table lives in the program's
// data, not below it, so it is never found.
void search_low_memory() {
  const uint16_t program = pc().dos.program_segment();
  uint32_t segment = LOW_MEMORY_START;
  for (;;) {
    const ResidentFind found = search_segments(segment, program);
    if (!found.found) return;
    const PatchRow* row = low_memory_patch(found.index);
    if (row == nullptr) return;
    neutralise(*row, found.segment);
    segment = found.segment + 1u;
  }
}

// False when a virus was found that this phase cannot disable: the scan ends.
bool neutralise_at_top(const ResidentFind& found) {
  const PatchRow* row = top_of_memory_patch(found.index);
  if (row == nullptr) return false;
  neutralise(*row, found.segment);
  return true;
}

bool search_top_of_memory() {
  const SegmentRange range = top_of_memory_range(pc().memory.conventional_kilobytes());
  if (range.first >= range.end) return true;
  uint32_t segment = range.first;
  for (;;) {
    const ResidentFind found = search_segments(segment, range.end);
    if (!found.found) return true;
    if (!neutralise_at_top(found)) return false;
    segment = found.segment + 1u;
  }
}

// Each walk starts again from the first block. A block found once is passed
// over by every later walk: entry 13's writes leave both its signatures as
// they were, and a block whose virus has no row here is left untouched
// rather than given another virus's writes (nothing was disabled there, so
// the segment after it is not tested either). Either would otherwise be found
// again at once; this way every walk after a find tests one block fewer, and
// the viruses further along the chain are still reached.
void search_chain() {
  std::vector<uint16_t> passed;
  for (;;) {
    const ResidentFind found = walk_memory_blocks(passed);
    if (!found.found) return;
    passed.push_back(found.segment);
    const PatchRow* row = chain_patch(found.index);
    if (row == nullptr) continue;
    neutralise(*row, found.segment);
    const auto after_block = static_cast<uint16_t>(found.segment + 1);
    const ResidentFind after = find_resident(after_block, found.segment);
    if (after.found && !neutralise_at_top(after)) return;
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
