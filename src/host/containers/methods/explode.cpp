#include "host/containers/methods/explode.h"

#include "host/containers/methods/history_window.h"
#include "host/containers/methods/packed_bits.h"
#include "host/containers/methods/shannon_fano.h"

namespace rs {

namespace {

constexpr size_t LITERAL_VALUES = 256;
constexpr size_t LENGTH_VALUES = 64;
constexpr size_t DISTANCE_VALUES = 64;
constexpr uint16_t LONGEST_LENGTH_VALUE = 63;  // an extra byte of length follows

class Explode : public PackedExpander {
 public:
  Explode(std::shared_ptr<const SectorStore> packed, uint64_t size, ImplodeFlags flags)
      : PackedExpander(size), bits_(std::move(packed)), flags_(flags),
        low_distance_bits_(flags.large_window ? 7 : 6), shortest_copy_(flags.literal_tree ? 3 : 2) {}

 private:
  bool step(std::vector<uint8_t>& out) override {
    if (!trees_read_ && !read_trees()) return false;
    if (bits_.bits(1) != 0) return literal(out);
    const uint32_t low = bits_.bits(low_distance_bits_);
    const auto high = distances_->decode(bits_);
    if (!high) return false;
    const auto length_value = lengths_->decode(bits_);
    if (!length_value) return false;
    uint32_t length = *length_value + shortest_copy_;
    if (*length_value == LONGEST_LENGTH_VALUE) length += bits_.byte();
    if (bits_.overrun()) return false;
    window_.copy(((uint32_t{*high} << low_distance_bits_) | low) + 1, length, out);
    return true;
  }

  bool literal(std::vector<uint8_t>& out) {
    uint32_t c = 0;
    if (literals_) {
      const auto value = literals_->decode(bits_);
      if (!value) return false;
      c = *value;
    } else {
      c = bits_.byte();
    }
    if (bits_.overrun()) return false;
    window_.put(static_cast<uint8_t>(c), out);
    return true;
  }

  bool read_trees() {
    trees_read_ = true;
    if (flags_.literal_tree && !(literals_ = ShannonFanoTree::read(bits_, LITERAL_VALUES))) return false;
    lengths_ = ShannonFanoTree::read(bits_, LENGTH_VALUES);
    distances_ = ShannonFanoTree::read(bits_, DISTANCE_VALUES);
    return lengths_ && distances_;
  }

  PackedBits bits_;
  ImplodeFlags flags_;
  int low_distance_bits_;
  uint32_t shortest_copy_;
  bool trees_read_ = false;
  std::optional<ShannonFanoTree> literals_;
  std::optional<ShannonFanoTree> lengths_;
  std::optional<ShannonFanoTree> distances_;
  HistoryWindow window_;
};

}  // namespace

std::unique_ptr<PackedExpander> make_explode(std::shared_ptr<const SectorStore> packed, uint64_t size,
                                             ImplodeFlags flags) {
  return std::make_unique<Explode>(std::move(packed), size, flags);
}

}  // namespace rs
