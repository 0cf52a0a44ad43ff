#pragma once

#include <array>
#include <cstdint>

namespace rs {

struct MemorySignature {
  uint16_t offset1;
  std::array<uint8_t, 7> signature1;
  uint16_t offset2;
  std::array<uint8_t, 7> signature2;
};

inline constexpr int MEMORY_SIGNATURE_COUNT = 35;
extern const std::array<MemorySignature, MEMORY_SIGNATURE_COUNT> memory_signatures;

struct ResidentFind {
  bool found = false;
  int index = -1;
  uint16_t segment = 0;
};

void memory_scan();
ResidentFind find_resident(uint16_t first, uint16_t end);
ResidentFind walk_memory_blocks();

}  // namespace rs
