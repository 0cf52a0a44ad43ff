#include "host/images/image_drive.h"

#include <filesystem>

#include "host/images/image_file.h"
#include "host/images/sector_backup.h"
#include "platform/fat/disk_mount.h"

namespace rs {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool mount_disk_image(Pc& machine, char letter, const std::string& path, bool read_only, std::string& error) {
  std::string reason;
  const auto image = ImageFile::open(path, !read_only, reason);
  std::error_code ignored;
  const std::string name = std::filesystem::absolute(path, ignored).lexically_normal().string();
  const bool mounted =
      image && mount_disk_store(machine, letter, image, reason, SectorBackupFiles::beside(path), name);
  if (mounted && reason.empty() && image->held_elsewhere()) {
    reason = "another run is writing to the image; the drive is write-protected";
  }
  error = reason.empty() ? "" : std::string(1, upper(letter)) + ": " + path + ": " + reason;
  return mounted;
}

}  // namespace rs
