/*
 * Writes the monitor's control bytes into the machine's memory, then installs the monitor on its
 * disk with their address.
 */
#include "platform/machine/monitor_placement.h"

#include "platform/pc.h"

namespace rs {

void place_monitor(Pc& machine, FarPointer control_block) {
  uint16_t offset = control_block.offset;
  for (uint8_t value : MONITOR_CONTROL_BYTES) machine.memory.set_byte(control_block.segment, offset++, value);
  machine.disk.install_monitor(control_block);
}

}  // namespace rs
