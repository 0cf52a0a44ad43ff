#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rs::test {

// Encoders of PKZIP 1.x's methods, for tests only: the decoders read what
// they write, and unzip reads it too (Shrink, Implode).

// Shrink clears the table as soon as every code is taken, as PKZIP does.
std::vector<uint8_t> shrink_stream(std::span<const uint8_t> bytes);

// Reduce with factor 1 to 4.
std::vector<uint8_t> reduce_stream(std::span<const uint8_t> bytes, int factor);

struct ImplodeChoice {
  bool large_window = false;  // 8 KiB back (flag bit 1)
  bool literal_tree = false;  // a tree for literals (flag bit 2)
};
std::vector<uint8_t> implode_stream(std::span<const uint8_t> bytes, const ImplodeChoice& choice);

// A member of a ZIP made by PKZIP 1.x on DOS.
struct PackedZipMember {
  std::string name;
  uint16_t method = 0;
  uint16_t flags = 0;
  std::vector<uint8_t> packed;
  std::vector<uint8_t> original;  // for its size and CRC
};
std::vector<uint8_t> packed_zip(const std::vector<PackedZipMember>& members);

// The member of `bytes` packed with `method` (0 to 6; Implode takes its
// flags from `implode`), ready for packed_zip.
PackedZipMember packed_member(const std::string& name, uint16_t method, std::span<const uint8_t> bytes,
                              const ImplodeChoice& implode = {});

}  // namespace rs::test
