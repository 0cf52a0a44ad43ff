#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace rs::test {

// Bytes that differ from file to file and from place to place, the same for
// the same seed on every run.
std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed = 0);

// An access ACL as the kernel keeps it in its extended attribute
// system.posix_acl_access: the owner may read and write, one more user
// (`reader`), the owning group and the mask may read, the others nothing.
std::vector<uint8_t> access_acl(uint32_t reader);

// The pieces of the archive formats the tests build by hand.

// `count` bytes of `value`, the lowest first, at the end of `bytes`.
void put_le(std::vector<uint8_t>& bytes, uint64_t value, int count);

// The CRC-16 that ARC, LHA and ZOO keep of a member's bytes.
uint16_t crc16_arc(std::span<const uint8_t> bytes);

// The CRC-32 that ZIP and RAR keep.
uint32_t crc32_of(std::span<const uint8_t> bytes);

// Bits packed from the lowest of each byte on, as deflate and PKZIP 1.x's
// methods pack them.
class LowFirstBitWriter {
 public:
  void bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  // A Huffman or Shannon-Fano code goes from its highest bit on.
  void code(uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1);
  }
  std::vector<uint8_t> done() { return std::move(bytes_); }

 private:
  void bit(uint32_t b) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | (b << used_));
    used_ = (used_ + 1) % 8;
  }
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

}  // namespace rs::test
