#pragma once

#include <cstdint>
#include <span>

#include "platform/storage/sector_store.h"

namespace rs {

// How an image keeps its compressed clusters: raw deflate streams (as zlib
// writes them without a header) or zstd frames.
enum class ClusterPacking { deflate, zstd };

// Unpacks the cluster whose packed bytes start at `offset` in the file and
// span `length` bytes at most (or up to the end of a file that ends sooner),
// filling `cluster` whole. Bytes after the packed data are left unread or
// ignored. False when the data is damaged or gives less than a cluster. The
// packed bytes are read a piece at a time, never all at once.
[[nodiscard]] bool cluster_unpack(const SectorStore& file, uint64_t offset, uint64_t length, ClusterPacking packing,
                                  std::span<uint8_t> cluster);

}  // namespace rs
