#pragma once

#include "host/containers/container_format.h"

namespace rs {

// Whether a file the walk met is a disk image in raw sectors: a floppy or a
// hard disk by disk_image_kind's rule for files met in the walk.
bool raw_disk_image_recognised(const ContainerProbe& probe);
// Whether it is a disk image in another form of the decoders': one in a form
// of floppies, by its marks; else one whose decoder refuses it (told with
// the reason), or whose disk is a floppy or a hard disk by the same rule.
bool decoded_disk_image_recognised(const ContainerProbe& probe);

// A disk image found in the walk as a folder: a floppy's files (or those of
// a hard disk without partitions) at its root; a hard disk's FAT partitions
// (FAT12, FAT16, FAT32) as folders PART1, PART2 ..., numbered as fdisk
// numbers them, the logical drives of an extended partition from PART5 on.
// Its boot sectors come along for the boot-virus test: the partition sector
// and the first sector of every partition of a hard disk, the boot sector of
// a floppy. The files are read, and written where the image can be, through
// the FAT code, which dates what it writes by the source's clock; a disk in
// any form but raw sectors is never written. An image shorter than its file
// system serves what it holds; one whose files cannot be read at all is
// damaged, and one its decoder refuses says why. A floppy in a decoded form
// that holds no DOS disk gives nothing. A boot sector the image marks as
// missing or unreadable comes as unreadable.
ContainerContent open_disk_image(const ContainerSource& source);

}  // namespace rs
