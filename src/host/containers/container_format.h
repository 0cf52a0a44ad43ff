#pragma once

#include <cstdint>
#include <span>

#include "platform/storage/sector_store.h"

namespace rs {

enum class ContainerFormat {
  none,
  archive,     // a format libarchive reads, or a file compressed by gzip, bzip2, xz and the like
  szdd,        // one file compressed by the DOS COMPRESS tools
  kwaj,
  floppy,      // a FAT12 or FAT16 file system from the first sector on, or a boot sector
               // in a file of a floppy's size
  hard_disk,   // a partition sector with a FAT partition, or an extended one
};

// The bytes of a file at its start that decide what it is; the ISO 9660
// volume descriptor lies at 32769, so the format check needs this many.
inline constexpr uint64_t FORMAT_CHECK_BYTES = 32768 + 2048;

// What a file of `size` bytes holds, by its content: the start of the file
// is taken from `head` as far as it reaches, the rest read from `file`. Only
// a file that could be a CD image (its first sector empty, or a boot sector
// of no FAT file system) is read beyond its first sector. A program
// (an "MZ" header) is never a container.
ContainerFormat container_format(const SectorStore& file, uint64_t size, std::span<const uint8_t> head);

}  // namespace rs
