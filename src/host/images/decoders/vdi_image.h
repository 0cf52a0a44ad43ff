#pragma once

#include <memory>
#include <string>

#include "platform/storage/sector_store.h"

namespace rs {

// VirtualBox hard disks (VDI), dynamic or fixed: a header, a table of
// blocks and the blocks written, each in the file at most once. A block the
// image never wrote reads as zeros; one that lies past the end of a file cut
// short cannot be read. The table is read as reads need it, a page at a
// time. An image that holds only changes to another (undo or differencing)
// is refused, and so is a header or table that makes no sense.
bool vdi_recognised(const SectorStore& file);

std::shared_ptr<SectorStore> open_vdi_image(const std::shared_ptr<SectorStore>& source, std::string& error);

}  // namespace rs
