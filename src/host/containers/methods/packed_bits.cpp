#include "host/containers/methods/packed_bits.h"

#include <algorithm>

namespace rs {

namespace {

constexpr size_t BLOCK = 16 * 1024;

}  // namespace

PackedBits::PackedBits(std::shared_ptr<const SectorStore> packed) : packed_(std::move(packed)) {}

bool PackedBits::refill() {
  const uint64_t left = packed_->size() - std::min(next_, packed_->size());
  const auto n = static_cast<size_t>(std::min<uint64_t>(left, BLOCK));
  block_.resize(n);
  at_ = 0;
  if (n == 0 || !packed_->read(next_, block_)) {
    block_.clear();
    return false;
  }
  next_ += n;
  return true;
}

uint32_t PackedBits::bits(int count) {
  while (held_count_ < count) {
    if (at_ == block_.size() && !refill()) {
      overrun_ = true;
      held_count_ = count;
      break;
    }
    held_ |= static_cast<uint32_t>(block_[at_++]) << held_count_;
    held_count_ += 8;
  }
  const uint32_t value = held_ & ((uint32_t{1} << count) - 1);
  held_ = count < 32 ? held_ >> count : 0;
  held_count_ -= count;
  return overrun_ ? 0 : value;
}

uint32_t PackedBits::peek(int count) {
  while (held_count_ < count && !overrun_ && (at_ < block_.size() || refill())) {
    held_ |= static_cast<uint32_t>(block_[at_++]) << held_count_;
    held_count_ += 8;
  }
  return held_ & ((uint32_t{1} << count) - 1);
}

}  // namespace rs
