#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rs {

// The last 8 KiB a decoder gave, for the copies of LZ77 methods. Before the
// first byte it holds zeros, which a copy from before the start gives.
class HistoryWindow {
 public:
  static constexpr uint32_t SIZE = 8192;

  void put(uint8_t byte, std::vector<uint8_t>& out) {
    bytes_[at_++ % SIZE] = byte;
    out.push_back(byte);
  }
  // Copies `length` bytes from `distance` back (1 to SIZE).
  void copy(uint32_t distance, uint32_t length, std::vector<uint8_t>& out) {
    for (uint32_t i = 0; i < length; ++i) put(bytes_[(at_ - distance) % SIZE], out);
  }

 private:
  std::array<uint8_t, SIZE> bytes_{};
  uint32_t at_ = 0;
};

}  // namespace rs
