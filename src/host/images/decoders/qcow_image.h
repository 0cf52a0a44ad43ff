#pragma once

#include <memory>
#include <string>

#include "host/images/decoders/image_source.h"
#include "platform/storage/sector_store.h"

namespace rs {

// QEMU hard disks, read with libqcow: qcow (version 1) and qcow2, their
// compressed clusters too. A cluster the image never wrote reads as zeros.
// An encrypted image, and one that holds only changes to a backing file,
// are refused.
bool qcow_recognised(const SectorStore& file);

std::shared_ptr<SectorStore> open_qcow_image(const std::shared_ptr<ImageSource>& source, std::string& error);

}  // namespace rs
