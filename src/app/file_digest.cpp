#include "app/file_digest.h"

#include <nettle/sha2.h>
#include <zlib.h>

#include <array>
#include <cstdio>

namespace rs {

namespace {

std::string hex_of(std::span<const uint8_t> bytes) {
  constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t b : bytes) {
    text += DIGITS[b >> 4];
    text += DIGITS[b & 0x0F];
  }
  return text;
}

}  // namespace

FileDigest digest_of(const std::vector<std::span<const uint8_t>>& pieces) {
  sha256_ctx sha{};
  sha256_init(&sha);
  uLong crc = crc32(0, Z_NULL, 0);
  for (const auto& piece : pieces) {
    sha256_update(&sha, piece.size(), piece.data());
    crc = crc32(crc, piece.data(), static_cast<uInt>(piece.size()));
  }
  std::array<uint8_t, SHA256_DIGEST_SIZE> sum{};
  sha256_digest(&sha, sum.size(), sum.data());
  std::array<char, 9> crc_text{};
  std::snprintf(crc_text.data(), crc_text.size(), "%08lx", crc);
  return {hex_of(sum), crc_text.data()};
}

}  // namespace rs
