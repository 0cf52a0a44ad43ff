#pragma once

#include <memory>

#include "host/containers/methods/packed_expander.h"
#include "platform/storage/sector_store.h"

namespace rs {

// A member's bytes as a store, expanded only as far as they are read: what
// was expanded is kept in memory, and in an unnamed temporary file past
// 64 MiB. A read fails where the member is damaged, from there on.
std::shared_ptr<SectorStore> expanded_store(std::unique_ptr<PackedExpander> expander, uint64_t size);

}  // namespace rs
