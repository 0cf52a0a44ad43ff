#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace rs {

namespace {

namespace fs = std::filesystem;

constexpr int WRITE_FLAGS = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool inside(const fs::path& path, const std::string& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

std::string open_failure(int error) {
  switch (error) {
    case ELOOP: return "it is a symbolic link";
    case ENXIO: return "it is a pipe or device that no program reads";
    default: return std::strerror(error);
  }
}

// The last name of a path the user named is a symbolic link: followed only
// to a device or a pipe, opened as it is (never made or emptied).
UniqueFd open_through_link(const std::string& path, int flags, std::string& why) {
  UniqueFd fd(::open(path.c_str(), flags & ~O_NOFOLLOW));
  struct stat st {};
  if (!fd) {
    why = open_failure(errno);
  } else if (fstat(fd.get(), &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    why = "it is a symbolic link to a file; name the file itself";
    fd.reset();
  }
  return fd;
}

}  // namespace

void ProtectedPlaces::add_folder(const std::string& folder) {
  std::error_code error;
  const fs::path real = fs::weakly_canonical(folder, error);
  if (!error) folders_.push_back(real.string());
}

void ProtectedPlaces::add_file(const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) == 0) files_.emplace_back(st.st_dev, st.st_ino);
}

bool ProtectedPlaces::holds_folder_of(const std::string& path) const {
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(fs::absolute(path, error).parent_path(), error);
  if (error) return false;
  return std::any_of(folders_.begin(), folders_.end(), [&](const auto& kept) { return inside(folder, kept); });
}

bool ProtectedPlaces::holds(int fd) const {
  struct stat st {};
  if (fstat(fd, &st) != 0) return true;
  const auto file = std::make_pair(st.st_dev, st.st_ino);
  if (std::find(files_.begin(), files_.end(), file) != files_.end()) return true;
  std::error_code error;
  const fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (error) return !folders_.empty();
  return std::any_of(folders_.begin(), folders_.end(),
                     [&](const auto& kept) { return inside(real.parent_path(), kept); });
}

UniqueFd open_output(const std::string& path, const OutputRequest& request, std::string& why) {
  if (request.protect && request.protect->holds_folder_of(path)) {
    why = "its folder is a write-protected drive";
    return {};
  }
  const int flags = WRITE_FLAGS | (request.append ? O_APPEND : 0);
  bool made = false;
  UniqueFd fd;
  for (int attempt = 0; attempt < 2 && !fd; ++attempt) {
    fd.reset(::open(path.c_str(), flags));
    if (fd || errno != ENOENT) break;
    fd.reset(::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666));
    made = static_cast<bool>(fd);
    if (!fd && errno != EEXIST) break;
  }
  if (!fd && errno == ELOOP && request.named) {
    fd = open_through_link(path, flags, why);
    if (!fd) return {};
  } else if (!fd) {
    why = open_failure(errno);
    return {};
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    why = std::strerror(errno);
    return {};
  }
  const bool device_or_pipe = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
  if (!S_ISREG(st.st_mode) && !(request.named && device_or_pipe)) {
    why = "it is not a regular file";
    return {};
  }
  if (S_ISREG(st.st_mode)) {
    if (request.protect && request.protect->holds(fd.get())) {
      if (made) ::unlink(path.c_str());
      why = "it lies in a write-protected drive";
      return {};
    }
    if (!request.append && ftruncate(fd.get(), 0) != 0) {
      why = std::strerror(errno);
      return {};
    }
  }
  // The open could not wait for a pipe's reader; writes may wait as usual.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace rs
