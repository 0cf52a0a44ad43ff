#include "host/spill/bloom_filter.h"

namespace rs {

namespace {

constexpr size_t BITS_PER_KEY = 10;
constexpr int PROBES = 7;

}  // namespace

BloomFilter::BloomFilter(size_t keys) : bits_((keys * BITS_PER_KEY + 63) / 64 + 1) {}

// FNV-1a over the bytes, then mixed so that every bit of the result depends
// on every byte (the probes take both halves of it).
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

void BloomFilter::add(uint64_t hash) {
  if (bits_.empty()) return;
  const uint64_t size = bits_.size() * 64;
  const uint64_t step = (hash >> 32) | 1;
  for (int i = 0; i < PROBES; ++i) {
    const uint64_t bit = (hash + static_cast<uint64_t>(i) * step) % size;
    bits_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
}

bool BloomFilter::may_hold(uint64_t hash) const {
  if (bits_.empty()) return true;
  const uint64_t size = bits_.size() * 64;
  const uint64_t step = (hash >> 32) | 1;
  for (int i = 0; i < PROBES; ++i) {
    const uint64_t bit = (hash + static_cast<uint64_t>(i) * step) % size;
    if ((bits_[bit / 64] & (uint64_t{1} << (bit % 64))) == 0) return false;
  }
  return true;
}

}  // namespace rs
