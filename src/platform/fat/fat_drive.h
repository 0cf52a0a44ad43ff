#pragma once

#include <memory>

#include "platform/dos_types.h"
#include "platform/fat/fat_volume.h"

namespace rs {

// A DOS drive over a FAT12, FAT16 or FAT32 file system. A volume in an image
// that is not writable answers every change with the image's refusal
// (write_protected, as a write-protected disk does, unless the image is of a
// kind never written). `origin` names the image file (and partition) the
// volume lies in, for host_place; without an image name the drive has no
// host place. A `refusal` other than none refuses every change with it
// whatever the volume allows: a drive mounted over a store that may not be
// written, whose volume another drive writes.
std::unique_ptr<DosDrive> make_fat_drive(std::shared_ptr<FatVolume> volume, HostPlace origin = {},
                                         DosError refusal = DosError::none);

// A DOS drive whose disk holds no file system that can be read: it answers
// the allocation question (so the drive is known, with its media descriptor,
// and its boot sectors can still be examined through the BIOS) and fails every
// other call with a general failure, as DOS does on an unformatted disk.
std::unique_ptr<DosDrive> make_unreadable_drive(uint8_t media_descriptor, HostPlace origin = {});

}  // namespace rs
