#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace rs {

struct FarPointer {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// The first megabyte of real-mode memory, and the processor's interrupt flag.
// Addresses wrap at 1 MiB as on a PC with the A20 line off, so no
// segment:offset pair reaches outside the array.
class Memory {
 public:
  static constexpr uint32_t SIZE = 1u << 20;
  static constexpr uint32_t BIOS_MEMORY_SIZE_WORD = 0x413;  // kilobytes of conventional memory
  static constexpr uint16_t CONVENTIONAL_END_SEGMENT = 0xA000;  // 640 KiB

  Memory();

  static uint32_t linear(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) * 16 + offset) & (SIZE - 1);
  }

  uint8_t byte(uint32_t address) const { return bytes_[address & (SIZE - 1)]; }
  void set_byte(uint32_t address, uint8_t value) { bytes_[address & (SIZE - 1)] = value; }
  uint16_t word(uint32_t address) const;
  void set_word(uint32_t address, uint16_t value);

  uint8_t byte(uint16_t segment, uint16_t offset) const { return byte(linear(segment, offset)); }
  void set_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    set_byte(linear(segment, offset), value);
  }
  uint16_t word(uint16_t segment, uint16_t offset) const { return word(linear(segment, offset)); }
  void set_word(uint16_t segment, uint16_t offset, uint16_t value) {
    set_word(linear(segment, offset), value);
  }

  std::span<uint8_t> bytes() { return {bytes_.get(), SIZE}; }
  std::span<const uint8_t> bytes() const { return {bytes_.get(), SIZE}; }

  // INT 12h: kilobytes of conventional memory, from the BIOS data area.
  uint16_t conventional_kilobytes() const { return word(BIOS_MEMORY_SIZE_WORD); }

  // CLI and STI.
  void disable_interrupts() { interrupts_enabled_ = false; }
  void enable_interrupts() { interrupts_enabled_ = true; }
  bool interrupts_enabled() const { return interrupts_enabled_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  bool interrupts_enabled_ = true;
};

}  // namespace rs
