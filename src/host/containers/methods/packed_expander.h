#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rs {

enum class ExpandStatus : uint8_t {
  more,     // bytes are left to expand
  end,      // every byte the member declares has been given
  damaged,  // the packed bytes are inconsistent or end too soon
};

struct ExpandResult {
  size_t count = 0;  // bytes written
  ExpandStatus status = ExpandStatus::more;
};

// A member's bytes expanded from its packed form as far as they are asked
// for. Never more bytes come out than the member declares, and a decoder
// never reads outside its packed bytes: anything inconsistent, or packed
// bytes that end before the member does, is damage, and then nothing more
// comes out.
class PackedExpander {
 public:
  explicit PackedExpander(uint64_t size) : left_(size) {}
  virtual ~PackedExpander() = default;
  PackedExpander(const PackedExpander&) = delete;
  PackedExpander& operator=(const PackedExpander&) = delete;

  // Fills `into` with the next bytes; fewer only at the end or at damage.
  ExpandResult expand(std::span<uint8_t> into);
  uint64_t left() const { return left_; }

 protected:
  // Adds the next few bytes (a literal, a copy, a string) to `out`; false
  // at damage. Called only while bytes are left.
  virtual bool step(std::vector<uint8_t>& out) = 0;
  // Checks the whole member once its last byte is out (a CRC).
  virtual bool finish() { return true; }

 private:
  uint64_t left_;
  std::vector<uint8_t> pending_;
  size_t pending_at_ = 0;
  bool damaged_ = false;
};

}  // namespace rs
