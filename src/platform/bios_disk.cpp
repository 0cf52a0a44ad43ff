#include "platform/bios_disk.h"

#include <algorithm>

namespace rs {

void BiosDisk::attach(uint8_t drive, std::unique_ptr<SectorDisk> disk) { disks_[drive] = std::move(disk); }

SectorDisk* BiosDisk::disk(uint8_t drive) const {
  auto it = disks_.find(drive);
  return it == disks_.end() ? nullptr : it->second.get();
}

void BiosDisk::answer(DiskRequest& request, uint8_t status) {
  request.ax = static_cast<uint16_t>((status << 8) | (request.ax & 0xFF));
  request.carry = status != DISK_OK;
}

void BiosDisk::interrupt(DiskRequest& request, std::span<uint8_t> buffer) {
  if (request.ax == MONITOR_REQUEST && monitor_) {
    request.ax = MONITOR_ANSWER;
    request.ds = monitor_->segment;
    request.si = monitor_->offset;
    request.carry = false;
    return;
  }
  SectorDisk* target = disk(request.dl());
  switch (request.ah()) {
    case 0x00:
      answer(request, target ? DISK_OK : DISK_TIME_OUT);
      return;
    case 0x02: {
      if (!target) return answer(request, DISK_TIME_OUT);
      if (request.al() != 1 || buffer.size() < SECTOR_BYTES) return answer(request, DISK_BAD_COMMAND);
      const DiskGeometry g = target->geometry();
      const uint32_t cylinder = (request.cx >> 8) | ((request.cx & 0xC0) << 2);
      const uint32_t sector = request.cx & 0x3F;
      const uint32_t head = request.dx >> 8;
      if (sector == 0 || sector > g.sectors_per_track || head >= g.heads || cylinder >= g.cylinders) {
        return answer(request, DISK_SECTOR_NOT_FOUND);
      }
      const uint32_t lba = (cylinder * g.heads + head) * g.sectors_per_track + sector - 1;
      const uint8_t status = target->read_sector(lba, buffer.first<SECTOR_BYTES>());
      if (status == DISK_OK) request.ax = static_cast<uint16_t>(request.al());
      return answer(request, status);
    }
    default:
      return answer(request, DISK_BAD_COMMAND);
  }
}

MemoryDisk::MemoryDisk(DiskGeometry geometry)
    : geometry_(geometry), bytes_(static_cast<size_t>(geometry.total_sectors()) * SECTOR_BYTES) {}

uint8_t MemoryDisk::read_sector(uint32_t lba, std::span<uint8_t, SECTOR_BYTES> into) {
  if (!failures_.empty()) {
    const uint8_t status = failures_.front();
    failures_.erase(failures_.begin());
    return status;
  }
  if (lba >= geometry_.total_sectors()) return DISK_SECTOR_NOT_FOUND;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(lba * SECTOR_BYTES), SECTOR_BYTES, into.begin());
  return DISK_OK;
}

std::span<uint8_t, SECTOR_BYTES> MemoryDisk::sector(uint32_t lba) {
  return std::span<uint8_t, SECTOR_BYTES>(bytes_.data() + static_cast<size_t>(lba) * SECTOR_BYTES,
                                          SECTOR_BYTES);
}

}  // namespace rs
