#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/sector_keeper.h"
#include "platform/storage/sector_store.h"

namespace rs {

class Pc;

// Which file system of a disk a drive letter is given.
struct DiskChoice {
  enum class Kind {
    every_partition,  // a hard disk's FAT partitions, lettered as DOS letters them; a floppy whole
    one_partition,    // partition `partition` alone, numbered as fdisk numbers them
    at_offset,        // the file system whose boot sector is `offset` bytes into the disk
  };
  Kind kind = Kind::every_partition;
  int partition = 0;
  uint64_t offset = 0;
};

// A drive that mounting a disk made: a row of the drive map.
struct MountedDrive {
  char letter = 0;
  int partition = 0;        // fdisk's number; 0 for a whole disk or a file system at an offset
  uint64_t offset = 0;      // where its file system starts in the disk, in bytes
  std::string file_system;  // "FAT12", "FAT16" or "FAT32"; empty when its files cannot be read
  bool overlapping = false;  // its room overlaps another file system of the same file: write-protected
};

// A line for the user about one of the drives (`letter`) or about the disk
// as a whole (letter 0).
struct MountNote {
  char letter = 0;
  std::string text;
};

struct DiskMount {
  bool mounted = false;  // false: nothing was mounted, and `error` says why
  std::string error;
  // How many partitions the disk's partition table and extended chain gave;
  // 0 for a disk without a partition table.
  size_t partitions = 0;
  std::vector<MountedDrive> drives;  // the given letter first, then the others in letter order
  std::vector<MountNote> notes;
};

// Whether a further partition of a disk may take a letter that nothing is
// mounted on.
using LetterFree = std::function<bool(char)>;

// Where a disk comes from: `keeper` (when given) keeps the copy of a sector
// the program overwrites through the BIOS disk; `image_name` names the host
// file the store reads, which the drives and the BIOS disk tell as their
// host place.
struct DiskOrigin {
  std::shared_ptr<SectorKeeper> keeper;
  std::string image_name;
};

// Mounts a disk on a drive letter: the BIOS disk and the DOS drives over its
// file systems. A is BIOS floppy 00h and B 01h, each over the disk whole (or
// the partition or offset chosen), told from its size or, for any other
// size, from its boot sector; an image shorter than its file system serves
// what it holds. Any other letter makes the whole disk BIOS disk 80h (when no
// disk is there yet), and with every_partition gives its first primary FAT
// partition that letter, then the logical drives in the order of their
// chain, then the other primary FAT partitions, on the following letters
// that nothing is mounted on, Z: (the home folder) left out, and `free`
// agrees with; a disk without a partition table whose first sector is a FAT
// boot sector is one file system. A partition whose file system cannot be
// read still has its letter (the given one also its boot sectors) and a
// note; a partition of a type DOS gives no letter has a note of what it
// holds. The drives write to the disk when it is writable, and date what
// they write by DOS's clock.
DiskMount mount_disk(Pc& machine, char letter, std::shared_ptr<SectorStore> store, const DiskChoice& choice = {},
                     const LetterFree& free = nullptr, const DiskOrigin& origin = {});

// mount_disk of every partition, for a disk that one line describes: false
// with the reason when nothing was mounted; true with the notes, joined by
// "; ", in `note`.
bool mount_disk_store(Pc& machine, char letter, std::shared_ptr<SectorStore> store, std::string& note,
                      std::shared_ptr<SectorKeeper> keeper = nullptr, const std::string& image_name = {});

// BIOS drive 80h as a clean hard disk of its own (a partition sector with one
// active FAT16 entry and a clean boot sector), for when drive C: is a host
// folder and no hard-disk image was given.
void attach_clean_hard_disk(Pc& machine);

}  // namespace rs
