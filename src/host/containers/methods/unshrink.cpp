#include "host/containers/methods/unshrink.h"

#include <algorithm>
#include <array>

#include "host/containers/methods/packed_bits.h"

namespace rs {

namespace {

constexpr int FIRST_CODE_BITS = 9;
constexpr int LAST_CODE_BITS = 13;
constexpr uint16_t CODES = 1 << LAST_CODE_BITS;
constexpr uint16_t COMMAND = 256;
constexpr uint16_t FIRST_FREE = 257;
constexpr uint16_t WIDER = 1;
constexpr uint16_t PARTIAL_CLEAR = 2;
constexpr uint16_t NONE = 0xFFFF;

class Unshrink : public PackedExpander {
 public:
  Unshrink(std::shared_ptr<const SectorStore> packed, uint64_t size)
      : PackedExpander(size), bits_(std::move(packed)) {
    for (uint16_t c = 0; c < 256; ++c) last_[c] = static_cast<uint8_t>(c);
  }

 private:
  bool step(std::vector<uint8_t>& out) override {
    const auto code = static_cast<uint16_t>(bits_.bits(code_bits_));
    if (bits_.overrun()) return false;
    if (code == COMMAND) return command();
    if (previous_ == NONE) {
      if (code > 0xFF) return false;
      out.push_back(static_cast<uint8_t>(code));
      previous_ = code;
      return true;
    }
    // Once every code is taken, a partial clear must come before any other
    // code (unzip holds streams so; PKZIP clears as soon as the table is full).
    if (free_ == NONE) return false;
    // A code not yet given is the one being made: the previous string and
    // its own first byte.
    const bool made_now = !known(code);
    if (made_now && code != free_) return false;
    if (!string_of(made_now ? previous_ : code, out)) return false;
    if (made_now) out.push_back(out.front());
    add(previous_, out.front());
    previous_ = code;
    return true;
  }

  bool command() {
    const auto what = bits_.bits(code_bits_);
    if (bits_.overrun()) return false;
    if (what == WIDER && code_bits_ < LAST_CODE_BITS) {
      ++code_bits_;
      return true;
    }
    if (what == PARTIAL_CLEAR) {
      partial_clear();
      return true;
    }
    return false;
  }

  bool known(uint16_t code) const { return code < COMMAND || (code >= FIRST_FREE && taken_[code]); }

  // The bytes of a code, from its first on, after whatever `out` holds.
  bool string_of(uint16_t code, std::vector<uint8_t>& out) const {
    const size_t start = out.size();
    for (size_t length = 0; code >= FIRST_FREE; ++length) {
      if (length == CODES || !taken_[code]) return false;
      out.push_back(last_[code]);
      code = prefix_[code];
    }
    out.push_back(static_cast<uint8_t>(code));
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
    return true;
  }

  void add(uint16_t prefix, uint8_t last) {
    prefix_[free_] = prefix;
    last_[free_] = last;
    taken_[free_] = true;
    free_ = next_free(free_);
  }

  uint16_t next_free(uint16_t from) const {
    for (uint32_t c = from + 1u; c < CODES; ++c) {
      if (!taken_[c]) return static_cast<uint16_t>(c);
    }
    return NONE;
  }

  // Frees every code that no other code in use goes on from.
  void partial_clear() {
    std::array<bool, CODES> goes_on{};
    for (uint32_t c = FIRST_FREE; c < CODES; ++c) {
      if (taken_[c]) goes_on[prefix_[c]] = true;
    }
    for (uint32_t c = FIRST_FREE; c < CODES; ++c) {
      if (!goes_on[c]) taken_[c] = false;
    }
    free_ = next_free(COMMAND);
  }

  PackedBits bits_;
  int code_bits_ = FIRST_CODE_BITS;
  uint16_t previous_ = NONE;
  uint16_t free_ = FIRST_FREE;
  std::array<uint16_t, CODES> prefix_ = filled_prefixes();
  std::array<uint8_t, CODES> last_{};
  std::array<bool, CODES> taken_{};

  static std::array<uint16_t, CODES> filled_prefixes() {
    std::array<uint16_t, CODES> prefixes{};
    prefixes.fill(NONE);
    return prefixes;
  }
};

}  // namespace

std::unique_ptr<PackedExpander> make_unshrink(std::shared_ptr<const SectorStore> packed, uint64_t size) {
  return std::make_unique<Unshrink>(std::move(packed), size);
}

}  // namespace rs
