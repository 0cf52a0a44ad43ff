#include "host/images/image_file_kind.h"

#include <fcntl.h>

#include <string_view>

#include "host/images/image_file.h"
#include "host/unique_fd.h"

namespace rs {

namespace {

bool program_extension(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot != 4) return false;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return extension == "COM" || extension == "EXE";
}

}  // namespace

// Opened without blocking, so that a pipe put in the file's place is refused
// rather than waited on.
DiskImageKind image_file_kind(const std::string& path, DiskImageDecoders decoders) {
  if (program_extension(path)) return DiskImageKind::none;
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  std::string error;
  const auto file = fd ? ImageFile::adopt(std::move(fd), false, error) : nullptr;
  if (!file) return DiskImageKind::none;
  const DecodedImage image = decode_disk_image(file, decoders);
  return image.disk ? disk_image_kind(*image.disk, DiskImageRule::named) : DiskImageKind::none;
}

}  // namespace rs
