#pragma once

#include <string>

namespace rs {

class Pc;

// Mounts a raw disk image file on a drive letter, as mount_disk_store does
// with any store: the BIOS disk and, when the image holds a FAT12 or FAT16
// file system, the DOS drive over it; read_only opens it write-protected.
// False with one error line when the image cannot be used (an unknown floppy
// size, an unreadable file). An image whose file system cannot be read is
// still mounted for its boot sectors: true, with a line in `error` that says
// why its files cannot be reached; so is one whose lock another run holds,
// mounted write-protected. Each line starts "X: PATH: "; `error` is empty
// after a mount without a remark.
bool mount_disk_image(Pc& machine, char letter, const std::string& path, bool read_only,
                      std::string& error);

}  // namespace rs
