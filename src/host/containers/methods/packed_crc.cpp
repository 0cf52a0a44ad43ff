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

// The CRC-32 of eight bytes at a time: table k gives what a byte does to the
// CRC when k more bytes follow it.
constexpr std::array<std::array<uint32_t, 256>, 8> slice_tables() {
  std::array<std::array<uint32_t, 256>, 8> tables{};
  tables[0] = CRC32_TABLE;
  for (size_t k = 1; k < tables.size(); ++k) {
    for (size_t i = 0; i < 256; ++i) {
      tables[k][i] = (tables[k - 1][i] >> 8) ^ CRC32_TABLE[tables[k - 1][i] & 0xFF];
    }
  }
  return tables;
}

constexpr auto CRC32_SLICES = slice_tables();

uint32_t little_endian(const uint8_t* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes) {
  crc = ~crc;
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const uint32_t low = little_endian(bytes.data() + at) ^ crc;
    const uint32_t high = little_endian(bytes.data() + at + 4);
    const auto& t = CRC32_SLICES;
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; at < bytes.size(); ++at) crc = CRC32_TABLE[(crc ^ bytes[at]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint16_t crc16_update(uint16_t crc, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) crc = static_cast<uint16_t>(CRC16_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8));
  return crc;
}

}  // namespace rs
