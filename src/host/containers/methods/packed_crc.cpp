#include "host/containers/methods/packed_crc.h"

#include <array>

namespace rs {

namespace {

template <typename Word>
constexpr std::array<Word, 256> reflected_table(Word polynomial) {
  std::array<Word, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    auto value = static_cast<Word>(i);
    for (int bit = 0; bit < 8; ++bit) value = static_cast<Word>(value & 1 ? (value >> 1) ^ polynomial : value >> 1);
    table[i] = value;
  }
  return table;
}

constexpr auto CRC32_TABLE = reflected_table<uint32_t>(0xEDB88320);
constexpr auto CRC16_TABLE = reflected_table<uint16_t>(0xA001);

}  // namespace

uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes) {
  crc = ~crc;
  for (uint8_t b : bytes) crc = CRC32_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint16_t crc16_update(uint16_t crc, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) crc = static_cast<uint16_t>(CRC16_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8));
  return crc;
}

}  // namespace rs
