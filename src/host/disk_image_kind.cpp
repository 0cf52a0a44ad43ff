#include "host/disk_image_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "host/unique_fd.h"

namespace rs {

namespace {

constexpr size_t SECTOR = 512;
constexpr off_t FLOPPY_SIZES[] = {368'640, 737'280, 1'228'800, 1'474'560, 2'949'120};
constexpr size_t PARTITION_TABLE = 446;
constexpr size_t PARTITION_ENTRY = 16;

using Sector = std::array<uint8_t, SECTOR>;

uint32_t little_endian(const Sector& s, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value |= static_cast<uint32_t>(s[at + i]) << (8 * i);
  return value;
}

bool program_extension(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot != 4) return false;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return extension == "COM" || extension == "EXE";
}

bool partition_table(const Sector& s, off_t size) {
  bool used = false;
  for (size_t entry = 0; entry < 4; ++entry) {
    const size_t at = PARTITION_TABLE + entry * PARTITION_ENTRY;
    if (s[at] != 0x00 && s[at] != 0x80) return false;
    const uint32_t first = little_endian(s, at + 8, 4);
    const uint32_t count = little_endian(s, at + 12, 4);
    if (s[at + 4] == 0 || count == 0) continue;
    if (first == 0 || static_cast<off_t>(first) * static_cast<off_t>(SECTOR) >= size) return false;
    used = true;
  }
  return used;
}

bool fat_boot_sector(const Sector& s) {
  if (s[0] != 0xEB && s[0] != 0xE9) return false;
  const uint32_t bytes_per_sector = little_endian(s, 11, 2);
  const uint32_t per_cluster = s[13];
  const bool power_of_two = per_cluster != 0 && (per_cluster & (per_cluster - 1)) == 0;
  return (bytes_per_sector == 512 || bytes_per_sector == 1024 || bytes_per_sector == 2048 ||
          bytes_per_sector == 4096) &&
         power_of_two && little_endian(s, 14, 2) != 0 && (s[16] == 1 || s[16] == 2);
}

}  // namespace

DiskImageKind disk_image_kind(const std::string& path) {
  if (program_extension(path)) return DiskImageKind::none;
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return DiskImageKind::none;
  Sector first{};
  const ssize_t got = pread(fd.get(), first.data(), first.size(), 0);
  if (got >= 2 && ((first[0] == 'M' && first[1] == 'Z') || (first[0] == 'Z' && first[1] == 'M'))) {
    return DiskImageKind::none;
  }
  if (std::find(std::begin(FLOPPY_SIZES), std::end(FLOPPY_SIZES), st.st_size) != std::end(FLOPPY_SIZES)) {
    return DiskImageKind::floppy;
  }
  if (got != static_cast<ssize_t>(SECTOR) || st.st_size % static_cast<off_t>(SECTOR) != 0 ||
      first[510] != 0x55 || first[511] != 0xAA) {
    return DiskImageKind::none;
  }
  return partition_table(first, st.st_size) || fat_boot_sector(first) ? DiskImageKind::hard_disk
                                                                      : DiskImageKind::none;
}

}  // namespace rs
