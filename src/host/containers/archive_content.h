#pragma once

#include <vector>

#include "host/containers/container_format.h"

namespace rs {

// The entry load limit of the file image: a larger entry is listed but its
// bytes are kept only when it is itself a container.
inline constexpr uint64_t ENTRY_LOAD_LIMIT = 655'359;

// Reads an archive, or a file that gzip, bzip2, xz and the like compressed,
// through libarchive in one pass: its tree of files and the bytes of those
// the walk may load, in a spool. The container's DOS name names the one
// file a compressed file holds. Reading stops where the budget runs out
// (cut short) or at damage; what was read before stays. Nothing is ever
// written. Entries marked in `not_read` (by their order) are listed and
// their bytes passed over: packed by a method that is not read.
OpenedContainer read_archive(const ContainerSource& source, const std::vector<bool>& not_read = {});
ContainerContent open_archive(const ContainerSource& source);
// The same for a file packed by gzip, bzip2, xz or zstd, unpacked by our own
// reader (PackedStream) for libarchive: one cut short gives every byte it
// holds, then is damaged.
ContainerContent open_packed_archive(const ContainerSource& source);

}  // namespace rs
