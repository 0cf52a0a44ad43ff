#pragma once

#include <string>

namespace rs {

enum class DiskImageKind { none, floppy, hard_disk };

// Whether a host file given as a path is a disk image or a file to scan.
// A program (extension COM or EXE, or an "MZ" header) is never an image. A
// floppy image is a file of exactly one of the floppy sizes (360K, 720K,
// 1.2M, 1.44M, 2.88M). A hard-disk image is a whole number of 512-byte
// sectors whose first sector ends in 55h AAh and holds a partition table
// (every status byte 00h or 80h, at least one used entry inside the file), or
// whose first sector is the boot sector of a FAT12 or FAT16 file system that
// fits the file. Anything else is a file.
DiskImageKind disk_image_kind(const std::string& path);

}  // namespace rs
