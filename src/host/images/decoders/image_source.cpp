#include "host/images/decoders/image_source.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/whole_transfer.h"

namespace rs {

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string stored_base_name(const std::string& stored_name) {
  const size_t cut = stored_name.find_last_of("/\\");
  return cut == std::string::npos ? stored_name : stored_name.substr(cut + 1);
}

std::shared_ptr<ImageSource> ImageSource::make(UniqueFd file, std::string name,
                                               std::shared_ptr<const UniqueFd> folder, std::string& error) {
  struct stat status {};
  if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    error = "not a regular file";
    return nullptr;
  }
  const auto size = static_cast<uint64_t>(status.st_size);
  return std::shared_ptr<ImageSource>(new ImageSource(std::move(file), size, std::move(name), std::move(folder)));
}

std::shared_ptr<ImageSource> ImageSource::open(const std::string& path, std::string& error) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) {
    error = std::strerror(errno);
    return nullptr;
  }
  auto folder = std::make_shared<UniqueFd>(::open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!*folder) folder.reset();
  return make(std::move(file), path, std::move(folder), error);
}

std::shared_ptr<ImageSource> ImageSource::adopt(UniqueFd descriptor, std::string name, std::string& error,
                                               std::shared_ptr<const UniqueFd> folder) {
  return make(std::move(descriptor), std::move(name), std::move(folder), error);
}

bool ImageSource::read(uint64_t offset, std::span<uint8_t> into) const {
  return contains(offset, into.size()) && read_all_at(file_.get(), into, offset);
}

std::string ImageSource::proc_path() const { return "/proc/self/fd/" + std::to_string(file_.get()); }

std::shared_ptr<ImageSource> ImageSource::beside(const std::string& stored_name, std::string& error) const {
  const std::string name = stored_base_name(stored_name);
  if (!folder_) {
    error = "it needs the file " + name + " beside it, and a file inside an archive or an image has nothing beside it";
    return nullptr;
  }
  if (name.empty() || name == "." || name == "..") {
    error = "it names no file beside it (\"" + stored_name + "\")";
    return nullptr;
  }
  UniqueFd file(::openat(folder_->get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file) {
    error = "it needs the file " + name + " beside it: " + std::strerror(errno);
    return nullptr;
  }
  const size_t slash = name_.rfind('/');
  const std::string path = slash == std::string::npos ? name : name_.substr(0, slash + 1) + name;
  return make(std::move(file), path, folder_, error);
}

bool ImageSource::same_file(const ImageSource& other) const {
  struct stat mine {};
  struct stat theirs {};
  return fstat(file_.get(), &mine) == 0 && fstat(other.file_.get(), &theirs) == 0 && mine.st_dev == theirs.st_dev &&
         mine.st_ino == theirs.st_ino;
}

}  // namespace rs
