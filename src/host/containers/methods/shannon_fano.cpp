#include "host/containers/methods/shannon_fano.h"

#include <algorithm>
#include <numeric>

namespace rs {

std::optional<ShannonFanoTree> ShannonFanoTree::from_lengths(std::span<const uint8_t> lengths) {
  ShannonFanoTree tree;
  tree.sorted_.resize(lengths.size());
  std::iota(tree.sorted_.begin(), tree.sorted_.end(), uint16_t{0});
  for (uint8_t length : lengths) {
    if (length == 0 || length > LONGEST) return std::nullopt;
  }
  std::stable_sort(tree.sorted_.begin(), tree.sorted_.end(),
                   [&](uint16_t a, uint16_t b) { return lengths[a] < lengths[b]; });
  // Codes of 16 bits counted up from the last value sorted: each value takes
  // 2^(16 - length) of them, and its code must start where a code of its
  // length can, or it would begin another's.
  uint32_t code = 0;
  for (size_t i = tree.sorted_.size(); i-- > 0;) {
    const uint8_t length = lengths[tree.sorted_[i]];
    const uint32_t span = uint32_t{1} << (LONGEST - length);
    if (code % span != 0 || code + span > (uint32_t{1} << LONGEST)) return std::nullopt;
    Length& group = tree.lengths_[length];
    if (group.count == 0) group.last_sorted = static_cast<uint16_t>(i);
    group.first_code = code >> (LONGEST - length);
    ++group.count;
    code += span;
  }
  // first_code was left at the group's largest code: take it back to its smallest.
  for (Length& group : tree.lengths_) {
    if (group.count > 0) group.first_code -= group.count - 1u;
  }
  tree.make_fast();
  return tree;
}

void ShannonFanoTree::make_fast() {
  for (int length = 1; length <= FAST_BITS; ++length) {
    const Length& group = lengths_[static_cast<size_t>(length)];
    for (uint32_t n = 0; n < group.count; ++n) {
      const uint32_t code = group.first_code + n;
      uint32_t read_order = 0;  // the code's first bit, its highest, is read first
      for (int bit = 0; bit < length; ++bit) read_order |= ((code >> (length - 1 - bit)) & 1u) << bit;
      const Fast entry{sorted_[group.last_sorted - n], static_cast<uint8_t>(length)};
      for (uint32_t rest = 0; rest < (1u << (FAST_BITS - length)); ++rest) fast_[read_order | (rest << length)] = entry;
    }
  }
}

std::optional<ShannonFanoTree> ShannonFanoTree::read(PackedBits& bits, size_t values) {
  const size_t stored = bits.byte() + size_t{1};
  std::vector<uint8_t> lengths;
  lengths.reserve(values);
  for (size_t i = 0; i < stored; ++i) {
    const uint8_t b = bits.byte();
    const size_t count = (b >> 4) + size_t{1};
    if (lengths.size() + count > values) return std::nullopt;
    lengths.insert(lengths.end(), count, static_cast<uint8_t>((b & 0x0F) + 1));
  }
  if (bits.overrun() || lengths.size() != values) return std::nullopt;
  return from_lengths(lengths);
}

std::optional<uint16_t> ShannonFanoTree::decode(PackedBits& bits) const {
  const Fast& fast = fast_[bits.peek(FAST_BITS)];
  if (fast.length > 0) {
    bits.bits(fast.length);
    if (bits.overrun()) return std::nullopt;
    return fast.value;
  }
  uint32_t code = 0;
  for (int length = 1; length <= LONGEST; ++length) {
    code = (code << 1) | bits.bits(1);
    if (bits.overrun()) return std::nullopt;
    const Length& group = lengths_[length];
    if (group.count > 0 && code >= group.first_code && code - group.first_code < group.count) {
      // Within a length, the larger code belongs to the value sorted earlier.
      return sorted_[group.last_sorted - (code - group.first_code)];
    }
  }
  return std::nullopt;
}

}  // namespace rs
