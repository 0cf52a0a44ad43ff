#pragma once

#include <string>
#include <vector>

#include "platform/fat/disk_mount.h"

namespace rs {

class Pc;

// What mounting an image file did.
struct ImageMount {
  bool mounted = false;
  std::vector<MountedDrive> drives;
  size_t partitions = 0;  // how many its partition table gives
  // One line each: the error when nothing was mounted, else the remarks:
  // "X: PATH: ..." about a drive, "PATH: ..." about the image.
  std::vector<std::string> lines;
};

// Mounts a raw disk image file on a drive letter, as mount_disk does with any
// store (the BIOS disk and the DOS drives over its file systems, every FAT
// partition of a hard disk or the one chosen); read_only opens it
// write-protected. Nothing is mounted when the image cannot be used (an
// unknown floppy size, an unreadable file, no such partition). An image
// whose lock another run holds is mounted write-protected, with a remark.
ImageMount mount_image_file(Pc& machine, char letter, const std::string& path, bool read_only,
                            const DiskChoice& choice = {}, const LetterFree& free = nullptr);

// mount_image_file of every partition with the lines in one: false when
// nothing was mounted; `error` is empty after a mount without a remark.
bool mount_disk_image(Pc& machine, char letter, const std::string& path, bool read_only, std::string& error);

}  // namespace rs
