#pragma once

#include <cstdint>
#include <span>

namespace rs {

// The CRC-32 that ZIP keeps of a member's bytes, carried on from `crc` (0 to
// start).
uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes);

// The CRC-16 (polynomial A001h, from 0) that ARC and LHA keep.
uint16_t crc16_update(uint16_t crc, std::span<const uint8_t> bytes);

}  // namespace rs
