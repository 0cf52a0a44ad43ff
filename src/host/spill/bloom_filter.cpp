#include "host/spill/bloom_filter.h"

#include <algorithm>
#include <bit>

namespace rs {

namespace {

constexpr size_t BITS_PER_KEY = 10;
constexpr size_t WORDS_PER_BLOCK = 8;  // 512 bits, one cache line
constexpr int PROBES = 7;

}  // namespace

BloomFilter::BloomFilter(size_t keys)
    : bits_(std::bit_ceil(std::max<size_t>(1, (keys * BITS_PER_KEY + 511) / 512)) * WORDS_PER_BLOCK) {}

// FNV-1a over the bytes, then mixed so that every bit of the result depends
// on every byte (the block and the probes take different bits of it).
uint64_t BloomFilter::hash(std::string_view key) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001B3ull;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// Every probe of a key falls in one block of 512 bits, which the low bits of
// its hash choose; the high bits step through it.
void BloomFilter::add(uint64_t hash) {
  if (bits_.empty()) return;
  uint64_t* block = &bits_[(hash & (bits_.size() / WORDS_PER_BLOCK - 1)) * WORDS_PER_BLOCK];
  const uint64_t first = hash >> 32;
  const uint64_t step = ((hash >> 16) & 0xFFFF) | 1;
  for (int i = 0; i < PROBES; ++i) {
    const uint64_t bit = (first + static_cast<uint64_t>(i) * step) & 511;
    block[bit / 64] |= uint64_t{1} << (bit % 64);
  }
}

bool BloomFilter::may_hold(uint64_t hash) const {
  if (bits_.empty()) return true;
  const uint64_t* block = &bits_[(hash & (bits_.size() / WORDS_PER_BLOCK - 1)) * WORDS_PER_BLOCK];
  const uint64_t first = hash >> 32;
  const uint64_t step = ((hash >> 16) & 0xFFFF) | 1;
  for (int i = 0; i < PROBES; ++i) {
    const uint64_t bit = (first + static_cast<uint64_t>(i) * step) & 511;
    if ((block[bit / 64] & (uint64_t{1} << (bit % 64))) == 0) return false;
  }
  return true;
}

}  // namespace rs
