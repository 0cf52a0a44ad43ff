#include "host/images/image_file.h"

#include <cerrno>
#include <cstring>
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
  auto image = adopt(UniqueFd(descriptor), writable, error);
  if (image && !image->folder_) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    auto opened = std::make_shared<UniqueFd>(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (*opened) image->set_place(std::move(opened), path);
  }
  return image;
}

std::shared_ptr<ImageFile> ImageFile::adopt(UniqueFd descriptor, bool writable, std::string& error) {
  struct stat status {};
  if (fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    error = "not a regular file";
    return nullptr;
  }
  const auto size = static_cast<uint64_t>(status.st_size);
  if (!writable) return std::shared_ptr<ImageFile>(new ImageFile(descriptor.release(), size, false, false));
  auto& written = images_written()[{status.st_dev, status.st_ino}];
  if (auto kept = written.lock()) return kept;
  if (!lock_for_writing(descriptor.get())) {
    return std::shared_ptr<ImageFile>(new ImageFile(descriptor.release(), size, false, true));
  }
  auto image = std::shared_ptr<ImageFile>(new ImageFile(descriptor.release(), size, true, false));
  written = image;
  return image;
}

ImageFile::~ImageFile() { ::close(descriptor_); }

bool ImageFile::read(uint64_t offset, std::span<uint8_t> into) const {
  if (!contains(offset, into.size())) return false;
  return read_all_at(descriptor_, into, offset);
}

bool ImageFile::write(uint64_t offset, std::span<const uint8_t> from) {
  if (!writable_ || !contains(offset, from.size())) return false;
  return write_all_at(descriptor_, from, offset);
}

void ImageFile::set_place(std::shared_ptr<const UniqueFd> folder, std::string name) {
  folder_ = std::move(folder);
  name_ = std::move(name);
}

std::shared_ptr<ImageSource> ImageFile::source(std::string& error) const {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
  UniqueFd reading(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!reading) {
    error = std::string("it cannot be opened again for reading: ") + std::strerror(errno);
    return nullptr;
  }
  return ImageSource::adopt(std::move(reading), name_, error, folder_);
}

bool ImageFile::flush() {
  if (!writable_) return true;
  while (fsync(descriptor_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace rs
