#include "host/images/sector_backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/copy_access.h"
#include "host/unique_fd.h"
#include "host/whole_transfer.h"

namespace rs {

namespace {

// Far more copies of one image than any run makes; past them the folder is
// taken to be unusable rather than searched on.
constexpr int MOST_COPIES = 10000;

}  // namespace

std::shared_ptr<SectorBackupFiles> SectorBackupFiles::beside(const std::string& image_path) {
  const std::filesystem::path path(image_path);
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  return std::make_shared<SectorBackupFiles>(folder, path.filename().string());
}

// The file is made new (O_EXCL), so an existing one is never opened; a copy
// that cannot be written whole is taken away again.
bool keep_sector_copy(int folder, const std::string& image_name, std::span<const uint8_t, SECTOR_BYTES> sector,
                      const HostFileAccess& access) {
  for (int n = 0; n < MOST_COPIES; ++n) {
    const std::string file = image_name + ".boot-" + std::to_string(n) + ".bak";
    UniqueFd fd(::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno == EEXIST) continue;
    if (!fd) return false;
    if (write_all(fd.get(), sector) && give_access(fd.get(), access) && ::fsync(fd.get()) == 0 &&
        ::close(fd.release()) == 0) {
      return true;
    }
    ::unlinkat(folder, file.c_str(), 0);
    return false;
  }
  return false;
}

bool SectorBackupFiles::keep(std::span<const uint8_t, SECTOR_BYTES> sector) {
  const UniqueFd folder(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return folder && keep_sector_copy(folder.get(), image_name_, sector, copy_access_of(folder_ / image_name_));
}

}  // namespace rs
