#pragma once

#include "platform/storage/sector_store.h"

namespace rs {

enum class DiskImageKind {
  none,          // no disk the program reads
  floppy,        // one FAT file system from the first sector on, a floppy's, or a floppy's size
  fixed_volume,  // one FAT file system from the first sector on whose media byte says fixed
                 // disk (F8h), in no floppy's size: a hard disk without partitions
  hard_disk,     // a partition table in the first sector
};

// How sure the program must be: a file the user named as a disk (with
// --drive or as a host path) needs less than one the walk meets among other
// files.
enum class DiskImageRule { named, met };

// What the sectors of a disk image hold. A disk that starts as a program
// does (an "MZ" header) is none. A first sector that holds a partition table
// (see plausible_partition_table) makes a hard disk; a file the walk met
// needs a used entry of a FAT or extended partition in it too. Else a first
// sector that is a FAT boot sector (parameters that make sense, a media byte
// of F0h or F8h to FFh; the file system may be cut short) makes one FAT file
// system: a fixed volume by its media byte F8h, a floppy otherwise or in a
// floppy's size. Else a disk of a floppy's size (360K, 720K, 1.2M, 1.44M,
// 2.88M) is a floppy, whose boot sector a virus may have written over; one the
// walk met needs the boot sector's mark 55h AAh at its end. Anything else is
// none.
DiskImageKind disk_image_kind(const SectorStore& disk, DiskImageRule rule);

}  // namespace rs
