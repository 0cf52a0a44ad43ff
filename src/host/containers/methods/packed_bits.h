#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/storage/sector_store.h"

namespace rs {

// The packed bytes of a member read as bits, each byte from its lowest bit
// on, a block at a time. A read past the last byte gives zero bits and marks
// the reader overrun: a decoder that needed them met damage.
class PackedBits {
 public:
  explicit PackedBits(std::shared_ptr<const SectorStore> packed);

  // The next `count` bits (at most 24), the first read in the lowest place.
  uint32_t bits(int count);
  // The same without taking them; bits past the last byte are zeros here
  // (taking them is the overrun).
  uint32_t peek(int count);
  uint8_t byte() { return static_cast<uint8_t>(bits(8)); }
  bool overrun() const { return overrun_; }

 private:
  bool refill();

  std::shared_ptr<const SectorStore> packed_;
  uint64_t next_ = 0;  // in the packed bytes, of the next block
  std::vector<uint8_t> block_;
  size_t at_ = 0;
  uint32_t held_ = 0;  // bits read ahead, lowest first
  int held_count_ = 0;
  bool overrun_ = false;
};

}  // namespace rs
