#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/containers/methods/packed_bits.h"

namespace rs {

// A Shannon-Fano tree of Implode: every value's code length, and codes made
// from them as the ZIP format lays down: values sorted by length (shortest
// first, in value order within a length), codes counted up from zero from the
// last of them. The first bit read is a code's highest.
class ShannonFanoTree {
 public:
  static constexpr int LONGEST = 16;

  // The tree of these lengths (1 to 16); none when their codes overlap.
  static std::optional<ShannonFanoTree> from_lengths(std::span<const uint8_t> lengths);
  // The tree stored at the reader: a byte of its size less one, then bytes
  // of (count - 1, length - 1) nibbles that give `values` lengths in all.
  static std::optional<ShannonFanoTree> read(PackedBits& bits, size_t values);

  // The next value; none for a code of no value or at overrun.
  std::optional<uint16_t> decode(PackedBits& bits) const;

 private:
  struct Length {
    uint32_t first_code = 0;  // the smallest of this length's codes
    uint16_t count = 0;
    uint16_t last_sorted = 0;  // where the value of that smallest code stands in sorted_
  };
  // The value of a code of up to FAST_BITS bits, by the next FAST_BITS bits
  // as they are read; length 0 where the code is longer.
  static constexpr int FAST_BITS = 8;
  struct Fast {
    uint16_t value = 0;
    uint8_t length = 0;
  };
  void make_fast();

  std::array<Length, LONGEST + 1> lengths_{};
  std::vector<uint16_t> sorted_;  // values by length, then value
  std::array<Fast, 1 << FAST_BITS> fast_{};
};

}  // namespace rs
