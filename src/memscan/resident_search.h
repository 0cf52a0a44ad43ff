#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "memscan/memory_scan.h"

namespace rs {

// find_resident with segments counted in 32 bits: tests `first`, then each
// following segment below `end`. A segment at or past 10000h matches nothing,
// so a search never wraps round to low memory.
ResidentFind search_segments(uint32_t first, uint32_t end);

// Segments of memory blocks, one bit each.
using SegmentSet = std::bitset<0x10000>;

// The blocks a chain walk went through, in order, up to the one it found a
// virus in or stopped at. Each lies above the one before.
using ChainPath = std::vector<uint16_t>;

// The chain walk, passing over the blocks in `passed` without testing them.
// It takes up the path of an earlier walk at path[resume] as if it had come
// that way again (0: from the first block), and leaves its own path there.
ResidentFind walk_memory_blocks(const SegmentSet& passed, ChainPath& path, size_t resume);

// How far past its start a block's test and the walk's step from it read:
// the farthest signature's last byte, and the mark and size.
uint32_t block_read_reach();

}  // namespace rs
