#include "report_tool/artifact_index.h"

#include <random>

namespace rs::report_tool {

namespace {

constexpr size_t FIRST_SLOTS = 1024;

uint64_t rotated(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// SipHash-2-4 under a 128-bit key of the eight bytes of `first` (least
// significant first) followed by `rest`.
uint64_t siphash(const uint64_t key[2], uint64_t first, std::string_view rest) {
  uint64_t v0 = 0x736f6d6570736575ULL ^ key[0];
  uint64_t v1 = 0x646f72616e646f6dULL ^ key[1];
  uint64_t v2 = 0x6c7967656e657261ULL ^ key[0];
  uint64_t v3 = 0x7465646279746573ULL ^ key[1];
  const auto round = [&] {
    v0 += v1;
    v1 = rotated(v1, 13);
    v1 ^= v0;
    v0 = rotated(v0, 32);
    v2 += v3;
    v3 = rotated(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotated(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotated(v1, 17);
    v1 ^= v2;
    v2 = rotated(v2, 32);
  };
  const auto take = [&](uint64_t m) {
    v3 ^= m;
    round();
    round();
    v0 ^= m;
  };
  take(first);
  const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(rest[i])}; };
  size_t at = 0;
  for (; at + 8 <= rest.size(); at += 8) {
    uint64_t m = 0;
    for (size_t i = 8; i-- > 0;) m = (m << 8) | byte(at + i);
    take(m);
  }
  uint64_t last = static_cast<uint64_t>(rest.size() + 8) << 56;
  for (size_t i = 0; at + i < rest.size(); ++i) last |= byte(at + i) << (8 * i);
  take(last);
  v2 ^= 0xff;
  round();
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

ArtifactIndex::ArtifactIndex() {
  std::random_device source;
  for (uint64_t& part : key_) part = (uint64_t{source()} << 32) ^ source();
}

uint64_t ArtifactIndex::hash(int64_t parent, std::string_view uri) const {
  return siphash(key_, static_cast<uint64_t>(parent), uri);
}

void ArtifactIndex::clear() {
  hashes_.clear();
  indices_.clear();
  used_ = 0;
}

// At most half the slots are used, so that a look-up ends soon.
void ArtifactIndex::grow() {
  std::vector<uint64_t> hashes = std::move(hashes_);
  std::vector<uint32_t> indices = std::move(indices_);
  const size_t slots = hashes.empty() ? FIRST_SLOTS : hashes.size() * 2;
  hashes_.assign(slots, 0);
  indices_.assign(slots, 0);
  for (size_t i = 0; i < hashes.size(); ++i) {
    if (indices[i] == 0) continue;
    size_t at = hashes[i] & (slots - 1);
    while (indices_[at] != 0) at = (at + 1) & (slots - 1);
    hashes_[at] = hashes[i];
    indices_[at] = indices[i];
  }
}

uint32_t ArtifactIndex::find_or_add(int64_t parent, std::string_view uri, uint32_t next, bool& added) {
  if ((used_ + 1) * 2 > hashes_.size()) grow();
  const uint64_t h = hash(parent, uri);
  const size_t mask = hashes_.size() - 1;
  size_t at = h & mask;
  for (; indices_[at] != 0; at = (at + 1) & mask) {
    if (hashes_[at] == h) {
      added = false;
      return indices_[at] - 1;
    }
  }
  hashes_[at] = h;
  indices_[at] = next + 1;
  ++used_;
  added = true;
  return next;
}

}  // namespace rs::report_tool
