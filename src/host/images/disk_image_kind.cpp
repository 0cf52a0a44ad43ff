/*
 * Classifies a host file by tests that run from the surest to the loosest, the first match
 * deciding. The name and the first two bytes rule out programs, then the exact size, a partition
 * table and finally a FAT boot sector are tried. Only the first sector is ever read, and whatever
 * cannot be opened or is not a regular file ends as none.
 */
#include "host/images/disk_image_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "host/unique_fd.h"
#include "platform/fat/fat_layout.h"
#include "platform/machine/disk_geometry.h"
#include "platform/machine/partition_table.h"

namespace rs {

namespace {

using Sector = std::array<uint8_t, SECTOR_BYTES>;

constexpr uint8_t FIXED_DISK_MEDIA = 0xF8;

bool program_extension(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // The dot and three letters make 4: "A.COM" has size 5 and its dot at 1.
  if (dot == std::string_view::npos || name.size() - dot != 4) return false;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return extension == "COM" || extension == "EXE";
}

// A boot sector starts with a jump over its parameters.
bool starts_with_jump(const Sector& first) { return first[0] == 0xE9 || (first[0] == 0xEB && first[2] == 0x90); }

}  // namespace

DiskImageKind disk_image_kind(const std::string& path) {
  if (program_extension(path)) return DiskImageKind::none;
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat can turn
  // it down.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return DiskImageKind::none;
  const auto size = static_cast<uint64_t>(st.st_size);
  Sector first{};
  const ssize_t got = pread(fd.get(), first.data(), first.size(), 0);
  if (got >= 2 && ((first[0] == 'M' && first[1] == 'Z') || (first[0] == 'Z' && first[1] == 'M'))) {
    return DiskImageKind::none;
  }
  // Comes before the check for a full first sector and looks at size alone, so a blank floppy
  // image counts too.
  if (floppy_format(size)) return DiskImageKind::floppy;
  if (got != static_cast<ssize_t>(SECTOR_BYTES)) return DiskImageKind::none;
  if (size % SECTOR_BYTES == 0 && plausible_partition_table(first, size)) return DiskImageKind::hard_disk;
  std::string reason;
  // The largest possible size is passed in so that a file shorter than its file system claims is
  // not refused for that.
  const auto layout = starts_with_jump(first) ? read_fat_layout(first, std::numeric_limits<uint64_t>::max(), reason)
                                              : std::nullopt;
  if (!layout) return DiskImageKind::none;
  return layout->media == FIXED_DISK_MEDIA ? DiskImageKind::hard_disk : DiskImageKind::floppy;
}

}  // namespace rs
