#include "host/images/image_file_kind.h"

#include <string_view>

#include "host/images/image_file.h"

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

DiskImageKind image_file_kind(const std::string& path, DiskImageDecoders decoders) {
  if (program_extension(path)) return DiskImageKind::none;
  std::string error;
  const auto file = ImageFile::open(path, false, error);
  if (!file) return DiskImageKind::none;
  const DecodedImage image = decode_disk_image(DiskImageFile::of(file), decoders);
  return decoded_image_kind(image, DiskImageRule::named);
}

}  // namespace rs
