#pragma once

#include <cstdint>

// A xorshift generator: the same bytes for the same seed on every machine,
// so that two runs of a benchmark build the same files.
struct Noise {
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};
