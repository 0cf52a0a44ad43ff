#pragma once

#include <memory>
#include <string>

#include "host/images/decoders/image_source.h"
#include "platform/storage/sector_store.h"

namespace rs {

// VMware hard disks, read with libvmdk: a sparse or stream-optimised file
// whole, or a descriptor whose extents (flat or sparse) are files beside it,
// named there without folders. Only the files this program opens itself are
// read: an extent named anywhere else is looked for beside the descriptor,
// never followed. An image that holds only changes to a parent is refused.
bool vmdk_recognised(const SectorStore& file);

std::shared_ptr<SectorStore> open_vmdk_image(const std::shared_ptr<ImageSource>& source, std::string& error);

}  // namespace rs
