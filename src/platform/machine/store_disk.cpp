#include "platform/machine/store_disk.h"

namespace rs {

uint8_t StoreSectorDisk::read_sector(uint32_t lba, std::span<uint8_t, SECTOR_BYTES> into) {
  if (lba >= geometry_.total_sectors()) return DISK_SECTOR_NOT_FOUND;
  return store_->read(static_cast<uint64_t>(lba) * SECTOR_BYTES, into) ? DISK_OK : DISK_SECTOR_NOT_FOUND;
}

}  // namespace rs
