#pragma once

#include <string>

namespace rs {

enum class DiskImageKind { none, floppy, hard_disk };

// Whether a host file given as a path is a disk image or a file to scan,
// told from its content. A program (extension COM or EXE, or an "MZ"
// header) is never an image. A file of exactly one of the floppy sizes
// (360K, 720K, 1.2M, 1.44M, 2.88M) is a floppy image. A whole number of
// 512-byte sectors whose first sector holds a partition table (see
// plausible_partition_table) is a hard-disk image. A file of any other size
// whose first sector is a FAT boot sector (a jump, then parameters that
// make sense, the file system maybe cut short) is a hard disk when the
// media descriptor says fixed disk (F8h), else a floppy. Anything else is a
// file.
DiskImageKind disk_image_kind(const std::string& path);

}  // namespace rs
