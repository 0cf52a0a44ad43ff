#pragma once

#include <memory>
#include <string>

#include "platform/sector_keeper.h"
#include "platform/sector_store.h"

namespace rs {

class Pc;

// Mounts the disk a store holds on a drive letter: the BIOS disk (A: 00h,
// B: 01h, a hard disk 80h) and, when the disk holds a FAT12 or FAT16 file
// system, the DOS drive over it. False with the reason when the store cannot
// be that disk (no drive letter, an unknown floppy size, too few bytes for a
// hard disk). A disk whose file system cannot be read is still mounted for
// its boot sectors: true, with a line in `note` that says why its files
// cannot be reached. The DOS drive writes to the store when it is writable,
// and dates what it writes by DOS's clock. `keeper` (when given) keeps the
// copy of a sector the program overwrites through the BIOS disk.
// `image_name` names the host file the store reads, which the drive and the
// BIOS disk tell as their host place.
bool mount_disk_store(Pc& machine, char letter, std::shared_ptr<SectorStore> store, std::string& note,
                      std::shared_ptr<SectorKeeper> keeper = nullptr, const std::string& image_name = {});

// BIOS drive 80h as a clean hard disk of its own (a partition sector with one
// active FAT16 entry and a clean boot sector), for when drive C: is a host
// folder and no hard-disk image was given.
void attach_clean_hard_disk(Pc& machine);

}  // namespace rs
