#pragma once

#include <memory>
#include <string>

#include "host/images/decoders/image_source.h"
#include "platform/storage/sector_store.h"

namespace rs {

// Virtual PC and Hyper-V hard disks, opened with libvhdi: VHD (fixed, dynamic
// and differencing) and VHDX. A block a dynamic image never wrote reads as
// zeros. A differencing image reads what it did not change from its parent,
// which is the file the image names, looked for beside it (and so on up the
// chain, at most VHD_MOST_PARENTS deep): a parent named anywhere else is
// never followed, and one whose identifier is not the one the image keeps
// is refused. A dynamic or differencing VHD is read by its own block table
// and sector bitmaps, a run of sectors at a time (libvhdi reads a sector at
// a time, and a changed block whole from the image); a VHDX by its own
// tables too (vhdx_blocks.h: libvhdi checks no entry of the table against
// the file). A differencing VHDX is refused, and so is a VHDX not closed
// cleanly (vhdx_log.h): libvhdi would read it as if its log were empty.
inline constexpr int VHD_MOST_PARENTS = 16;

// "conectix" at the start of the file: a dynamic or differencing VHD (a
// fixed one keeps its footer only at its end, after its raw sectors).
bool vhd_recognised(const SectorStore& file);
bool vhdx_recognised(const SectorStore& file);

std::shared_ptr<SectorStore> open_vhd_image(const std::shared_ptr<ImageSource>& source, std::string& error);

}  // namespace rs
