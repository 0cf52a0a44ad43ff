#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rs {

// Teledisk's "advanced compression": everything after the 12-byte header is
// one LZSS stream with adaptive Huffman codes (a 4,096-byte window, matches
// of 3 to 60 bytes), read until its bytes run out. Gives the same image
// with normal compression (signature "TD", the header's check value
// computed again), or nothing when it would grow past `limit` bytes or the
// header is not an advanced one.
std::optional<std::vector<uint8_t>> teledisk_expand(std::span<const uint8_t> image, size_t limit);

// The 16-bit check value Teledisk keeps of its headers.
uint16_t teledisk_crc(std::span<const uint8_t> bytes);

inline constexpr size_t TELEDISK_HEADER_BYTES = 12;

}  // namespace rs
