#pragma once

#include <memory>

#include "host/containers/methods/packed_expander.h"
#include "platform/storage/sector_store.h"

namespace rs {

// ZIP methods 2 to 5, Reduce with factor 1 to 4: bytes told through the set
// of bytes that follow each byte, then runs copied from up to 256 << factor
// bytes back after the escape byte 90h.
std::unique_ptr<PackedExpander> make_unreduce(std::shared_ptr<const SectorStore> packed, uint64_t size,
                                              int factor);

}  // namespace rs
