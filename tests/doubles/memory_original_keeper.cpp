#include "doubles/memory_original_keeper.h"

#include <algorithm>

namespace rs {

// A copy kept is named by its number: "copy 1" is the first.
bool MemoryOriginalKeeper::keep_file(const std::optional<HostPlace>& place, const DosPath& names,
                                     const FileOriginal& original, std::string& kept_at, std::string& why) {
  if (refused_) {
    why = "the keeper refuses copies";
    return false;
  }
  files_.push_back({place, names, original});
  kept_at = "copy " + std::to_string(files_.size());
  return true;
}

bool MemoryOriginalKeeper::keep_sector(const std::string&, std::span<const uint8_t, SECTOR_BYTES> sector) {
  if (refused_) return false;
  std::array<uint8_t, SECTOR_BYTES> copy{};
  std::ranges::copy(sector, copy.begin());
  sectors_.push_back(copy);
  return true;
}

}  // namespace rs
