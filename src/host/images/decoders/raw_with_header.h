#pragma once

#include <memory>
#include <string>

#include "platform/storage/sector_store.h"

namespace rs {

// Images that are raw sectors after a header of their own, served as the
// sectors after it:
// - DiskDupe (.DDI) floppies: version 5 (a header of 1,280 bytes that starts
//   "MSD Image Version 1 ") and version 7 (9,216 bytes), the sectors after
//   it starting with a boot sector's jump;
// - Apple DiskCopy 4.2 images of PC floppies (720K and 1.44M, MFM): a header
//   of 84 bytes, then the sectors. Its checksums are not checked.
bool diskdupe_recognised(const SectorStore& file);
std::shared_ptr<SectorStore> open_diskdupe_image(const std::shared_ptr<SectorStore>& source,
                                                 std::string& error);

bool diskcopy_recognised(const SectorStore& file);
std::shared_ptr<SectorStore> open_diskcopy_image(const std::shared_ptr<SectorStore>& source,
                                                 std::string& error);

}  // namespace rs
