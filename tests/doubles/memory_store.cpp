#include "doubles/memory_store.h"

#include <algorithm>

namespace rs {

bool MemoryStore::read(uint64_t offset, std::span<uint8_t> into) const {
  if (!contains(offset, into.size())) return false;
  constexpr uint64_t SECTOR = 512;
  const auto marked = unreadable_.lower_bound(offset / SECTOR);
  if (!into.empty() && marked != unreadable_.end() && *marked <= (offset + into.size() - 1) / SECTOR) return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
  return true;
}

bool MemoryStore::reads_whole(uint64_t offset, uint64_t length) const {
  if (!contains(offset, length)) return false;
  constexpr uint64_t SECTOR = 512;
  const auto marked = unreadable_.lower_bound(offset / SECTOR);
  return length == 0 || marked == unreadable_.end() || *marked > (offset + length - 1) / SECTOR;
}

bool MemoryStore::write(uint64_t offset, std::span<const uint8_t> from) {
  if (!writable_ || !contains(offset, from.size())) return false;
  std::copy(from.begin(), from.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

}  // namespace rs
