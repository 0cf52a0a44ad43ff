#pragma once

#include <memory>

#include "platform/dos_types.h"
#include "platform/fat/fat_volume.h"

namespace rs {

// The open files of a FAT drive.

// Reads the content its entry names, cluster run by cluster run.
std::unique_ptr<DosFile> open_fat_reader(std::shared_ptr<FatVolume> volume, FatEntry entry);

// Writes straight into the file whose (already emptied) entry is at
// `entry_offset`, keeping the entry's size and chain up to date after every
// write.
std::unique_ptr<DosFile> open_fat_writer(std::shared_ptr<FatVolume> volume, uint64_t entry_offset,
                                         const EntryBytes& entry);

// Holds the new content back until close, when it takes newly allocated
// clusters and the entry is switched over to them; the old chain is freed
// only then. Abandoning leaves the image untouched.
std::unique_ptr<DosFile> open_fat_replacement(std::shared_ptr<FatVolume> volume, uint32_t directory,
                                              const FcbName& name);

}  // namespace rs
