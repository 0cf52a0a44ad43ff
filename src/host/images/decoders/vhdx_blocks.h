#pragma once

#include <memory>
#include <string>

#include "host/images/decoders/image_source.h"
#include "platform/storage/sector_store.h"

namespace rs {

// A VHDX that holds all of its disk (fixed or dynamic), read by its own
// region table, metadata and block allocation table, a run of sectors of a
// payload block in one read. A block the table marks not present, undefined,
// zero or unmapped reads as zeros; a block marked present but lying before
// the first megabyte or past the end of the file, one marked partly present
// (only a differencing image holds such), or one of a state the format does
// not define is a read fault. A header, region table or metadata that makes
// no sense is "a damaged image: ..."; an image that holds only changes to a
// parent is refused.
std::shared_ptr<SectorStore> open_vhdx_blocks(const std::shared_ptr<ImageSource>& source, std::string& error);

}  // namespace rs
