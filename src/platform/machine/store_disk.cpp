#include "platform/machine/store_disk.h"

namespace rs {

uint8_t StoreSectorDisk::read_sector(uint32_t lba, std::span<uint8_t, SECTOR_BYTES> into) {
  if (lba >= geometry_.total_sectors()) return DISK_SECTOR_NOT_FOUND;
  return store_->read(static_cast<uint64_t>(lba) * SECTOR_BYTES, into) ? DISK_OK : DISK_SECTOR_NOT_FOUND;
}

uint8_t StoreSectorDisk::write_sector(uint32_t lba, std::span<const uint8_t, SECTOR_BYTES> from) {
  if (!store_->writable()) return DISK_WRITE_PROTECTED;
  if (!store_->still_in_place()) return DISK_WRITE_FAULT;
  const uint64_t offset = static_cast<uint64_t>(lba) * SECTOR_BYTES;
  if (lba >= geometry_.total_sectors() || !store_->contains(offset, SECTOR_BYTES)) return DISK_SECTOR_NOT_FOUND;
  const bool written = store_->write(offset, from) && store_->flush();
  return written ? DISK_OK : DISK_WRITE_FAULT;
}

bool StoreSectorDisk::keep_copy(std::span<const uint8_t, SECTOR_BYTES> sector) {
  return keeper_ && keeper_->keep(sector);
}

}  // namespace rs
