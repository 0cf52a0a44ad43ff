#include "memscan/resident_search.h"

#include <algorithm>

#include "platform/pc.h"

namespace rs {
namespace {

constexpr uint8_t MARK_LAST = 0x5A;  // 'Z'
constexpr uint16_t MCB_SIZE = 3;
constexpr size_t SIGNATURE_BYTES = 7;

// These viruses keep their own segment inside two far jumps, at bytes 3 and 4
// of both signatures.
constexpr int SEGMENT_KEEPING_ENTRIES[] = {9, 15};
constexpr size_t SEGMENT_LOW_BYTE = 3;

using Signature = std::array<uint8_t, SIGNATURE_BYTES>;

Signature expected_signature(const Signature& signature, int index, uint32_t segment) {
  Signature expected = signature;
  if (std::ranges::find(SEGMENT_KEEPING_ENTRIES, index) != std::end(SEGMENT_KEEPING_ENTRIES)) {
    expected[SEGMENT_LOW_BYTE] = static_cast<uint8_t>(segment & 0xFF);
    expected[SEGMENT_LOW_BYTE + 1] = static_cast<uint8_t>((segment >> 8) & 0xFF);
  }
  return expected;
}

bool inside_memory(uint32_t segment, uint16_t offset) {
  return segment * 16 + offset + SIGNATURE_BYTES <= Memory::SIZE;
}

bool bytes_equal(const Memory& memory, uint32_t address, const Signature& expected) {
  for (size_t i = 0; i < SIGNATURE_BYTES; ++i) {
    if (memory.byte(address + static_cast<uint32_t>(i)) != expected[i]) return false;
  }
  return true;
}

// An entry whose signatures would reach past the first megabyte does not
// match there.
bool signature_matches(const Memory& memory, int index, uint32_t segment) {
  const MemorySignature& entry = memory_signatures[static_cast<size_t>(index)];
  if (segment >= 0x10000 || !inside_memory(segment, entry.offset1) ||
      !inside_memory(segment, entry.offset2)) {
    return false;
  }
  const uint32_t first = segment * 16 + entry.offset1;
  const uint16_t leading_word =
      static_cast<uint16_t>(entry.signature1[0] | (entry.signature1[1] << 8));
  if (memory.word(first) != leading_word) return false;
  return bytes_equal(memory, first, expected_signature(entry.signature1, index, segment)) &&
         bytes_equal(memory, segment * 16 + entry.offset2,
                     expected_signature(entry.signature2, index, segment));
}

}  // namespace

ResidentFind search_segments(uint32_t first, uint32_t end) {
  const Memory& memory = pc().memory;
  uint32_t segment = first;
  do {
    if (segment >= 0x10000) break;
    for (int index = 0; index < MEMORY_SIGNATURE_COUNT; ++index) {
      if (signature_matches(memory, index, segment)) {
        return {true, index, static_cast<uint16_t>(segment)};
      }
    }
  } while (++segment < end);
  return {};
}

ResidentFind find_resident(uint16_t first, uint16_t end) { return search_segments(first, end); }

// The walk stops at a 'Z' mark read one block late, so the segment just past
// the last block is tested too: at A000h when the chain fills 640 KiB, and no
// block above that is tested. Segments are counted in 32 bits, so each next
// block lies above the one before; a size that would wrap round in 16 bits or
// lead past conventional memory takes the walk past the top and ends it. A
// chain without 'Z', or one that loops, therefore ends as well.
ResidentFind walk_memory_blocks(const SegmentSet& passed, ChainPath& path, size_t resume) {
  const Memory& memory = pc().memory;
  uint32_t block = 0;
  uint32_t before = 0;
  if (resume == 0 || resume >= path.size()) {
    const FarPointer lists = pc().dos.list_of_lists();
    block = memory.word(lists.segment, static_cast<uint16_t>(lists.offset - 2));
    before = block;
    path.clear();
  } else {
    block = path[resume];
    before = path[resume - 1];
    path.resize(resume);
  }
  while (block <= Memory::CONVENTIONAL_END_SEGMENT) {
    const auto segment = static_cast<uint16_t>(block);
    path.push_back(segment);
    if (!passed.test(segment)) {
      const ResidentFind found = find_resident(segment, segment);
      if (found.found) return found;
    }
    if (memory.byte(static_cast<uint16_t>(before), 0) == MARK_LAST) break;
    before = block;
    block += 1u + memory.word(segment, MCB_SIZE);
  }
  return {};
}

ResidentFind walk_memory_blocks() {
  ChainPath path;
  return walk_memory_blocks(SegmentSet{}, path, 0);
}

uint32_t block_read_reach() {
  uint32_t reach = MCB_SIZE + 2u;
  for (const MemorySignature& entry : memory_signatures) {
    const auto last = static_cast<uint32_t>(std::max(entry.offset1, entry.offset2) + SIGNATURE_BYTES);
    reach = std::max(reach, last);
  }
  return reach;
}

}  // namespace rs
