/*
 * Serves BIOS sector reads from the image file; a failed file read also counts as sector not
 * found.
 */
#include "host/image_disk.h"

namespace rs {

uint8_t ImageSectorDisk::read_sector(uint32_t lba, std::span<uint8_t, SECTOR_BYTES> into) {
  if (lba >= geometry_.total_sectors()) return DISK_SECTOR_NOT_FOUND;
  // Widened before multiplying, so offsets past 4 GiB do not wrap.
  return image_->read(static_cast<uint64_t>(lba) * SECTOR_BYTES, into) ? DISK_OK : DISK_SECTOR_NOT_FOUND;
}

}  // namespace rs
