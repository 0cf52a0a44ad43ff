#pragma once

#include <string>

namespace rs {

class Pc;

// Mounts a raw disk image on a drive letter: the BIOS disk (A: 00h, B: 01h,
// a hard disk 80h) and, when the image holds a FAT12 or FAT16 file system,
// the DOS drive over it. False with one error line when the image cannot be
// used (an unknown floppy size, an unreadable file). An image whose file
// system cannot be read is still mounted for its boot sectors: true, with a
// line in `error` that says why its files cannot be reached.
bool mount_disk_image(Pc& machine, char letter, const std::string& path, bool read_only,
                      std::string& error);

// BIOS drive 80h as a clean hard disk of its own (a partition sector with one
// active FAT16 entry and a clean boot sector), for when drive C: is a host
// folder and no hard-disk image was given.
void attach_clean_hard_disk(Pc& machine);

}  // namespace rs
