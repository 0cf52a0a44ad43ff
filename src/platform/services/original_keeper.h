#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/bios_disk.h"
#include "platform/dos_types.h"

namespace rs {

// Where the host keeps the originals of what the program is about to
// overwrite, when the user asked for copies: files a repair rewrites, and
// sectors a boot-sector restore overwrites. Each copy is a new file; no
// copy ever takes the place of another.
class OriginalKeeper {
 public:
  virtual ~OriginalKeeper() = default;
  // Keeps the original of the file `names` (from its drive's root) of a
  // drive that lies at `place` on the host (nothing for a drive no host file
  // stands behind). Gives where the copy went, or why it could not be kept.
  [[nodiscard]] virtual bool keep_file(const std::optional<HostPlace>& place, const DosPath& names,
                                       const FileOriginal& original, std::string& kept_at,
                                       std::string& why) = 0;
  // Keeps a sector of the disk image `image` (a host file's path).
  [[nodiscard]] virtual bool keep_sector(const std::string& image,
                                         std::span<const uint8_t, SECTOR_BYTES> sector) = 0;
};

}  // namespace rs
