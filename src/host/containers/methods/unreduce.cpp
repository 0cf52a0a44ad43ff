#include "host/containers/methods/unreduce.h"

#include <array>

#include "host/containers/methods/history_window.h"
#include "host/containers/methods/packed_bits.h"

namespace rs {

namespace {

constexpr uint8_t ESCAPE = 0x90;
constexpr size_t MOST_FOLLOWERS = 32;

struct Followers {
  uint8_t count = 0;
  uint8_t index_bits = 0;
  std::array<uint8_t, MOST_FOLLOWERS> bytes{};
};

// Bits that tell an index below `count`.
uint8_t index_bits(uint8_t count) {
  uint8_t bits = 0;
  while ((1u << bits) < count) ++bits;
  return count == 1 ? 1 : bits;
}

class Unreduce : public PackedExpander {
 public:
  Unreduce(std::shared_ptr<const SectorStore> packed, uint64_t size, int factor)
      : PackedExpander(size), bits_(std::move(packed)), factor_(factor),
        length_mask_(static_cast<uint8_t>(0xFF >> factor)) {}

 private:
  enum class State : uint8_t { plain, escaped, longer, distance };

  bool step(std::vector<uint8_t>& out) override {
    if (!sets_read_ && !read_sets()) return false;
    const uint8_t c = next_byte();
    if (bits_.overrun() || bad_index_) return false;
    switch (state_) {
      case State::plain:
        if (c == ESCAPE) {
          state_ = State::escaped;
        } else {
          window_.put(c, out);
        }
        break;
      case State::escaped:
        if (c == 0) {
          window_.put(ESCAPE, out);
          state_ = State::plain;
        } else {
          escape_ = c;
          length_ = c & length_mask_;
          state_ = length_ == length_mask_ ? State::longer : State::distance;
        }
        break;
      case State::longer:
        length_ += c;
        state_ = State::distance;
        break;
      case State::distance:
        window_.copy(((uint32_t{escape_} >> (8 - factor_)) << 8) + c + 1, length_ + 3, out);
        state_ = State::plain;
        break;
    }
    return true;
  }

  // The sets stand from byte 255's down to byte 0's.
  bool read_sets() {
    for (int j = 255; j >= 0; --j) {
      Followers& set = followers_[static_cast<size_t>(j)];
      set.count = static_cast<uint8_t>(bits_.bits(6));
      if (set.count > MOST_FOLLOWERS) return false;
      set.index_bits = index_bits(set.count);
      for (uint8_t i = 0; i < set.count; ++i) set.bytes[i] = bits_.byte();
    }
    sets_read_ = true;
    return !bits_.overrun();
  }

  // The next byte of the inner stream, told through the last one's followers.
  uint8_t next_byte() {
    const Followers& set = followers_[last_];
    uint8_t c = 0;
    if (set.count == 0 || bits_.bits(1) != 0) {
      c = bits_.byte();
    } else {
      const uint32_t index = bits_.bits(set.index_bits);
      if (index >= set.count) {
        bad_index_ = true;
        return 0;
      }
      c = set.bytes[index];
    }
    last_ = c;
    return c;
  }

  PackedBits bits_;
  int factor_;
  uint8_t length_mask_;
  std::array<Followers, 256> followers_{};
  bool sets_read_ = false;
  bool bad_index_ = false;
  uint8_t last_ = 0;
  State state_ = State::plain;
  uint8_t escape_ = 0;
  uint32_t length_ = 0;
  HistoryWindow window_;
};

}  // namespace

std::unique_ptr<PackedExpander> make_unreduce(std::shared_ptr<const SectorStore> packed, uint64_t size,
                                              int factor) {
  return std::make_unique<Unreduce>(std::move(packed), size, factor);
}

}  // namespace rs
