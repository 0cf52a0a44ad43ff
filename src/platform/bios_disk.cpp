#include "platform/bios_disk.h"

#include <algorithm>

#include "platform/services/original_keeper.h"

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

uint8_t SectorDisk::write_sector(uint32_t, std::span<const uint8_t, SECTOR_BYTES>) { return DISK_WRITE_PROTECTED; }

bool SectorDisk::keep_copy(std::span<const uint8_t, SECTOR_BYTES>) { return false; }

// AH=02h and AH=03h: one sector by cylinder, head and sector (CX and DH).
void BiosDisk::transfer(DiskRequest& request, std::span<uint8_t> buffer, SectorDisk& target) {
  if (request.al() != 1 || buffer.size() < SECTOR_BYTES) return answer(request, DISK_BAD_COMMAND);
  const DiskGeometry g = target.geometry();
  const uint32_t cylinder = (request.cx >> 8) | ((request.cx & 0xC0) << 2);
  const uint32_t sector = request.cx & 0x3F;
  const uint32_t head = request.dx >> 8;
  if (sector == 0 || sector > g.sectors_per_track || head >= g.heads || cylinder >= g.cylinders) {
    return answer(request, DISK_SECTOR_NOT_FOUND);
  }
  const uint32_t lba = (cylinder * g.heads + head) * g.sectors_per_track + sector - 1;
  const std::span<uint8_t, SECTOR_BYTES> bytes = buffer.first<SECTOR_BYTES>();
  const uint8_t status = request.ah() == 0x02 ? target.read_sector(lba, bytes) : target.write_sector(lba, bytes);
  if (status == DISK_OK) request.ax = static_cast<uint16_t>(request.al());
  answer(request, status);
}

// AH=08h: the last cylinder, head and sector in CX and DH, as the BIOS gives them.
void BiosDisk::parameters(DiskRequest& request, const SectorDisk& target) {
  const DiskGeometry g = target.geometry();
  if (g.cylinders == 0 || g.heads == 0 || g.sectors_per_track == 0) return answer(request, DISK_BAD_COMMAND);
  const uint16_t last_cylinder = static_cast<uint16_t>(g.cylinders - 1);
  request.cx = static_cast<uint16_t>(((last_cylinder & 0xFF) << 8) | ((last_cylinder >> 2) & 0xC0) |
                                     (g.sectors_per_track & 0x3F));
  const auto drives = static_cast<uint8_t>(std::ranges::count_if(disks_, [&](const auto& entry) {
    return (entry.first & 0x80) == (request.dl() & 0x80);
  }));
  request.dx = static_cast<uint16_t>(((g.heads - 1) << 8) | drives);
  request.ax = 0;
  answer(request, DISK_OK);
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
      return answer(request, target ? DISK_OK : DISK_TIME_OUT);
    case 0x02:
    case 0x03:
      if (!target) return answer(request, DISK_TIME_OUT);
      return transfer(request, buffer, *target);
    case 0x08:
      if (!target) return answer(request, DISK_BAD_COMMAND);
      return parameters(request, *target);
    default:
      return answer(request, DISK_BAD_COMMAND);
  }
}

SectorCopy BiosDisk::keep_copy(uint8_t drive, std::span<const uint8_t, SECTOR_BYTES> sector) {
  SectorDisk* target = disk(drive);
  if (!target || !target->writable()) return SectorCopy::disk_read_only;
  const std::string image = target->host_file();
  const bool kept =
      original_keeper_ && !image.empty() ? original_keeper_->keep_sector(image, sector) : target->keep_copy(sector);
  return kept ? SectorCopy::kept : SectorCopy::not_kept;
}

}  // namespace rs
