#pragma once

#include <memory>

#include "platform/dos_types.h"
#include "platform/storage/sector_store.h"

namespace rs {

// A file of a container opened for reading: the bytes of a store, read from
// where its position was moved.
std::unique_ptr<DosFile> open_store_file(std::shared_ptr<SectorStore> store);

}  // namespace rs
