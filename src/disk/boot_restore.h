#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/bios_disk.h"

namespace rs {

// The most times one pass restores a boot sector and tests it again.
inline constexpr int BOOT_RESTORES_AT_MOST = 4;

// Where a boot virus keeps the clean sector it replaced, on the drive of
// BootSectorAddress: CX of the BIOS read and the head.
struct CleanCopyPlace {
  uint16_t cylinder_sector = 0;
  uint8_t head = 0;

  bool operator==(const CleanCopyPlace&) const = default;
};

// The place for boot-virus row `index`, found in `sector` (partition_buffer
// or boot_buffer). Nothing where the boot sector's sectors a track or heads
// are 0, which would divide by zero.
std::optional<CleanCopyPlace> clean_copy_place(int index, const uint8_t* sector);

enum class CleanCopyCheck {
  plausible,
  blank,              // every byte alike: nothing was ever kept there
  no_boot_mark,       // does not end in 55h AAh
  boot_virus,         // a row of the boot-virus table matches it
  two_active,         // a partition table with more than one active entry
  entry_outside,      // a partition entry that reaches past the disk
  bytes_per_sector,   // a BPB whose sectors are not 512 bytes
  cluster_size,       // sectors a cluster not a power of two
  no_reserved,        // no reserved sector, so no room for the boot sector
  fat_count,          // neither one FAT nor two
  total_outside,      // no sectors, or more than the disk has
};

// Whether the sector read from the virus's place can stand for the infected
// one: a partition sector, or a boot sector on a disk of `disk_sectors`.
CleanCopyCheck clean_copy_check(const std::array<uint8_t, SECTOR_BYTES>& copy, bool partition_sector,
                                uint32_t disk_sectors);

// After a find with switch R: puts back the clean sector the virus kept, when
// it is plausible and the disk can be written, keeping the infected sector
// first; one result line says what became of it. 'C' when the sector was
// restored, so the caller tests the drive again.
char restore_boot_sector();

}  // namespace rs
