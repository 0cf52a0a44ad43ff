#pragma once

#include <array>
#include <cstdint>

#include "platform/bios_disk.h"

namespace rs {

class Pc;

// The emulated monitor's 8-byte control block: every byte set, so that a
// suspension (all zero) and a restore can be told apart.
inline constexpr std::array<uint8_t, BiosDisk::MONITOR_BLOCK_BYTES> MONITOR_CONTROL_BYTES = {
    0x01, 0x01, 0x01, 0x01, 0x07, 0x03, 0x10, 0xA5};

// Where a loaded monitor keeps its control block: just past its PSP.
inline constexpr uint16_t MONITOR_CONTROL_OFFSET = 0x0100;

// Writes the control block at `control_block` and puts the monitor on the
// BIOS disk interrupt.
void place_monitor(Pc& machine, FarPointer control_block);

}  // namespace rs
