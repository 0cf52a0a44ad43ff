#pragma once

#include <string>
#include <vector>

#include "host/images/disk_image_decoders.h"
#include "platform/fat/disk_mount.h"

namespace rs {

class Pc;

// What mounting an image file did.
struct ImageMount {
  bool mounted = false;
  std::vector<MountedDrive> drives;
  // One line each: the error when nothing was mounted, else the remarks:
  // "X: PATH: ..." about a drive, "PATH: ..." about the image.
  std::vector<std::string> lines;
  // When the image's partitions were lettered and it has more than one, the
  // line that says which letter is which: "PATH: C: partition 1 (FAT16), D:
  // partition 5 (FAT32), E: partition 2 (no file system that can be read)".
  std::string map_line;
};

// Mounts a disk image file on a drive letter, as mount_disk does with any
// store (the BIOS disk and the DOS drives over its file systems, every FAT
// partition of a hard disk or the one chosen), the disk read out of the file
// in the first form of `decoders` that takes it; read_only opens it
// write-protected, and a disk in any form but raw sectors is never written.
// The drives and the BIOS disk name the image's full path as their host
// place, and a sector the program overwrites through the BIOS disk is first
// kept in a file beside the image. Nothing is mounted when the image cannot
// be used (an unknown floppy size, an unreadable file, no such partition).
// An image whose lock another run holds is mounted write-protected, with a
// remark.
ImageMount mount_image_file(Pc& machine, char letter, const std::string& path, bool read_only,
                            const DiskChoice& choice = {}, const LetterFree& free = nullptr,
                            DiskImageDecoders decoders = disk_image_decoders());

// mount_image_file of every partition with the lines in one: false when
// nothing was mounted; `error` is empty after a mount without a remark.
bool mount_disk_image(Pc& machine, char letter, const std::string& path, bool read_only, std::string& error);

}  // namespace rs
