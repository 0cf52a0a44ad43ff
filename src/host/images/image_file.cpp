#include "host/images/image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/whole_transfer.h"

namespace rs {

namespace {

bool refused_for_writing(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// False only when another program holds the lock: where the file system
// keeps no locks, the image is written as before.
bool lock_for_writing(int descriptor) {
  while (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno != EWOULDBLOCK;
  }
  return true;
}

// Images this process has open for writing: a second mount of one image (a
// partition of it, or the same drive mounted again) shares the open file and
// its lock instead of finding itself locked out.
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<ImageFile>>& images_written() {
  static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<ImageFile>> images;
  std::erase_if(images, [](const auto& image) { return image.second.expired(); });
  return images;
}

}  // namespace

std::shared_ptr<ImageFile> ImageFile::open(const std::string& path, bool writable, std::string& error) {
  int descriptor = -1;
  if (writable) {
    descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0 && refused_for_writing(errno)) writable = false;
  }
  if (!writable) descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  std::error_code ignored;
  return adopt(UniqueFd(descriptor), writable, error, Name{{}, std::filesystem::absolute(path, ignored).string()});
}

std::shared_ptr<ImageFile> ImageFile::adopt(UniqueFd descriptor, bool writable, std::string& error, Name name) {
  struct stat status {};
  if (fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    error = "not a regular file";
    return nullptr;
  }
  if (!writable) {
    return std::shared_ptr<ImageFile>(new ImageFile(descriptor.release(), status, false, false, std::move(name)));
  }
  auto& written = images_written()[{status.st_dev, status.st_ino}];
  if (auto kept = written.lock()) return kept;
  if (!lock_for_writing(descriptor.get())) {
    return std::shared_ptr<ImageFile>(new ImageFile(descriptor.release(), status, false, true, std::move(name)));
  }
  auto image = std::shared_ptr<ImageFile>(new ImageFile(descriptor.release(), status, true, false, std::move(name)));
  written = image;
  return image;
}

ImageFile::~ImageFile() { ::close(descriptor_); }

bool ImageFile::read(uint64_t offset, std::span<uint8_t> into) const {
  if (!contains(offset, into.size())) return false;
  return read_all_at(descriptor_, into, offset);
}

// The kernel starts reading the pages into its cache and returns at once;
// a later read finds them there, or waits for them as it would have anyway.
void ImageFile::will_read(uint64_t offset, uint64_t length) const {
  if (offset >= size_ || length == 0) return;
  length = std::min(length, size_ - offset);
  static_cast<void>(
      posix_fadvise(descriptor_, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED));
}

bool ImageFile::write(uint64_t offset, std::span<const uint8_t> from) {
  if (!writable_ || !contains(offset, from.size())) return false;
  return write_all_at(descriptor_, from, offset);
}

bool ImageFile::still_in_place() const {
  if (name_.name.empty()) return true;
  struct stat opened {};
  struct stat named {};
  const int found = name_.folder ? fstatat(name_.folder.get(), name_.name.c_str(), &named, AT_SYMLINK_NOFOLLOW)
                                 : stat(name_.name.c_str(), &named);
  return fstat(descriptor_, &opened) == 0 && found == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

std::shared_ptr<ImageSource> ImageFile::source(std::string& error) const {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
  UniqueFd reading(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!reading) {
    error = std::string("it cannot be opened again for reading: ") + std::strerror(errno);
    return nullptr;
  }
  auto folder = std::make_shared<UniqueFd>();
  if (name_.folder) {
    folder->reset(fcntl(name_.folder.get(), F_DUPFD_CLOEXEC, 0));
  } else if (!name_.name.empty()) {
    const std::string parent = std::filesystem::path(name_.name).parent_path().string();
    folder->reset(::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  if (!*folder) folder.reset();
  return ImageSource::adopt(std::move(reading), name_.name, error, std::move(folder));
}

bool ImageFile::flush() {
  if (!writable_) return true;
  while (fsync(descriptor_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace rs
