#include "platform/memory.h"

namespace rs {

Memory::Memory() : bytes_(std::make_unique<uint8_t[]>(SIZE)) {}

uint16_t Memory::word(uint32_t address) const {
  return static_cast<uint16_t>(byte(address) | (byte(address + 1) << 8));
}

void Memory::set_word(uint32_t address, uint16_t value) {
  set_byte(address, static_cast<uint8_t>(value & 0xFF));
  set_byte(address + 1, static_cast<uint8_t>(value >> 8));
}

}  // namespace rs
