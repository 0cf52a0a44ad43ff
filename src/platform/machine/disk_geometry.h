#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/bios_disk.h"

namespace rs {

struct FloppyFormat {
  const char* name = "";
  uint32_t kilobytes = 0;
  DiskGeometry geometry;
  uint8_t media = 0;  // the media descriptor DOS formats it with
};

// The floppy format of an image of this many bytes; nothing for any other size.
std::optional<FloppyFormat> floppy_format(uint64_t bytes);

// "360K, 720K, 1.2M, 1.44M or 2.88M", for messages.
std::string floppy_sizes_text();

// The geometry a floppy's boot sector gives for a disk of `sectors`
// sectors: its heads and sectors per track where they are possible, else
// two heads of 18 sectors; as many cylinders as cover the disk.
DiskGeometry boot_sector_floppy_geometry(std::span<const uint8_t, SECTOR_BYTES> boot, uint64_t sectors);

// A hard disk's geometry: heads and sectors per track from the end addresses
// of its partitions where they agree with the partitions' logical sectors and
// with the image's size, else 16 heads and 63 sectors; as many cylinders as
// cover the image, at most the 1024 the BIOS can address.
DiskGeometry hard_disk_geometry(std::span<const uint8_t, SECTOR_BYTES> partition_sector, uint64_t bytes);

}  // namespace rs
