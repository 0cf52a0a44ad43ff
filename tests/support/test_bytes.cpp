#include "support/test_bytes.h"

#include <zlib.h>

namespace rs::test {

std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  uint32_t state = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

std::vector<uint8_t> access_acl(uint32_t reader) {
  std::vector<uint8_t> acl = {2, 0, 0, 0};
  const auto entry = [&](uint16_t tag, uint16_t permissions, uint32_t id) {
    for (int i = 0; i < 2; ++i) acl.push_back(static_cast<uint8_t>(tag >> (8 * i)));
    for (int i = 0; i < 2; ++i) acl.push_back(static_cast<uint8_t>(permissions >> (8 * i)));
    for (int i = 0; i < 4; ++i) acl.push_back(static_cast<uint8_t>(id >> (8 * i)));
  };
  entry(0x01, 6, 0xFFFFFFFF);  // the owner: read, write
  entry(0x02, 4, reader);      // one more user: read
  entry(0x04, 4, 0xFFFFFFFF);  // the owning group: read
  entry(0x10, 4, 0xFFFFFFFF);  // the mask: read
  entry(0x20, 0, 0xFFFFFFFF);  // the others: nothing
  return acl;
}

void put_le(std::vector<uint8_t>& bytes, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint16_t crc16_arc(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

uint32_t crc32_of(std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace rs::test
