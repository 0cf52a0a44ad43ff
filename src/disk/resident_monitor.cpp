#include "disk/resident_monitor.h"

#include "disk/disk_state.h"
#include "platform/pc.h"

namespace rs {

void monitor_suspend() {
  auto& suspension = disk_state().monitor;
  if (suspension.suspended) return;
  DiskRequest request;
  request.ax = BiosDisk::MONITOR_REQUEST;
  pc().disk.interrupt(request, {});
  if (request.ax != BiosDisk::MONITOR_ANSWER) return;
  suspension.suspended = true;
  suspension.block = FarPointer{request.ds, request.si};
  for (size_t i = 0; i < suspension.copy.size(); ++i) {
    const auto offset = static_cast<uint16_t>(request.si + i);
    suspension.copy[i] = pc().memory.byte(request.ds, offset);
    pc().memory.set_byte(request.ds, offset, 0);
  }
}

void monitor_restore() {
  auto& suspension = disk_state().monitor;
  if (!suspension.suspended) return;
  suspension.suspended = false;
  for (size_t i = 0; i < suspension.copy.size(); ++i) {
    pc().memory.set_byte(suspension.block.segment, static_cast<uint16_t>(suspension.block.offset + i),
                         suspension.copy[i]);
  }
}

}  // namespace rs
