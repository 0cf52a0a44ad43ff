#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rs::test {

// Bytes that differ from file to file and from place to place, the same for
// the same seed on every run.
std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed = 0);

}  // namespace rs::test
