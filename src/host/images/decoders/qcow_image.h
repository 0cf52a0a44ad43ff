#pragma once

#include <memory>
#include <string>

#include "host/images/decoders/image_source.h"
#include "platform/storage/sector_store.h"

namespace rs {

// QEMU hard disks: qcow (version 1) and qcow2 (versions 2 and 3), their
// compressed clusters too (deflate, or zstd in version 3). A cluster the
// image never wrote reads as zeros; one that lies past the end of a file cut
// short, or that its tables place where no cluster can be, cannot be read.
// The tables are read as reads need them, a page at a time. An encrypted
// image, one that holds only changes to a backing file, one whose data lies
// in a file of its own and one whose clusters are split in subclusters are
// refused, and so is a header that makes no sense.
bool qcow_recognised(const SectorStore& file);

std::shared_ptr<SectorStore> open_qcow_image(const std::shared_ptr<ImageSource>& source, std::string& error);

}  // namespace rs
