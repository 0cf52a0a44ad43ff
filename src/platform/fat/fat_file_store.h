#pragma once

#include <cstdint>
#include <memory>

#include "platform/fat/fat_volume.h"
#include "platform/storage/sector_store.h"

namespace rs {

// The content of one file of a FAT volume as a store: its bytes at any
// offset, as far as its chain holds them. Writes go into the file's clusters
// in place (the file keeps its size and its chain), only where `writable`
// was asked for and the volume can be written.
std::shared_ptr<SectorStore> make_fat_file_store(std::shared_ptr<FatVolume> volume, uint32_t first_cluster,
                                                 uint32_t size, bool writable);

}  // namespace rs
