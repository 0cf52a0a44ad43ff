#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rs {

enum class PatchKind : uint8_t {
  none,                 // an unused step at the end of a row
  write,                // the bytes at the offset
  write_if_vector_set,  // the same, when an interrupt vector's segment word is not 0
  copy_to_far_address,  // bytes of the virus copied to the far address it keeps
};

enum class InterruptsAfter : uint8_t { disabled, enabled };

inline constexpr std::size_t PATCH_BYTES_MAX = 5;
inline constexpr std::size_t PATCH_STEPS_MAX = 6;

struct PatchStep {
  PatchKind kind = PatchKind::none;
  uint16_t offset = 0;  // where the bytes go; for a copy, where the far address (offset, segment) is kept
  uint8_t length = 0;
  std::array<uint8_t, PATCH_BYTES_MAX> bytes{};
  uint16_t source = 0;  // a copy's source offset; the linear address of a vector's segment word
};

// The writes that disable one resident virus, made in order at offsets from
// the virus's segment (moved on by `paragraphs_on` paragraphs).
struct PatchRow {
  int entry = -1;
  InterruptsAfter interrupts_after = InterruptsAfter::disabled;
  uint16_t paragraphs_on = 0;
  std::array<PatchStep, PATCH_STEPS_MAX> steps{};
};

// The row for a memory-signature entry in each phase's table, or nullptr when
// that phase cannot disable it.
const PatchRow* low_memory_patch(int entry);
const PatchRow* top_of_memory_patch(int entry);
const PatchRow* chain_patch(int entry);

// Interrupts off, the row's writes at `segment`, interrupts on again when the
// row says so. Bytes that would land past the first megabyte are not written.
// Returns the linear addresses written.
std::vector<uint32_t> neutralise(const PatchRow& row, uint16_t segment);

}  // namespace rs
