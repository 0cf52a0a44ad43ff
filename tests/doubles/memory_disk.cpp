#include "doubles/memory_disk.h"

#include <algorithm>

namespace rs {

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

uint8_t MemoryDisk::write_sector(uint32_t lba, std::span<const uint8_t, SECTOR_BYTES> from) {
  if (write_protected_) return DISK_WRITE_PROTECTED;
  if (lba >= geometry_.total_sectors()) return DISK_SECTOR_NOT_FOUND;
  std::ranges::copy(from, bytes_.begin() + static_cast<std::ptrdiff_t>(lba * SECTOR_BYTES));
  return DISK_OK;
}

bool MemoryDisk::keep_copy(std::span<const uint8_t, SECTOR_BYTES> sector) {
  if (copies_refused_) return false;
  std::array<uint8_t, SECTOR_BYTES> copy{};
  std::ranges::copy(sector, copy.begin());
  copies_.push_back(copy);
  return true;
}

std::span<uint8_t, SECTOR_BYTES> MemoryDisk::sector(uint32_t lba) {
  return std::span<uint8_t, SECTOR_BYTES>(bytes_.data() + static_cast<size_t>(lba) * SECTOR_BYTES,
                                          SECTOR_BYTES);
}

}  // namespace rs
