#pragma once

#include <cstdint>
#include <span>

#include "memscan/memory_scan.h"

namespace rs {

// find_resident with segments counted in 32 bits: tests `first`, then each
// following segment below `end`. A segment at or past 10000h matches nothing,
// so a search never wraps round to low memory.
ResidentFind search_segments(uint32_t first, uint32_t end);

// The chain walk, passing over the blocks in `passed` without testing them.
ResidentFind walk_memory_blocks(std::span<const uint16_t> passed);

}  // namespace rs
