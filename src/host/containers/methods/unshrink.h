#pragma once

#include <memory>

#include "host/containers/methods/packed_expander.h"
#include "platform/storage/sector_store.h"

namespace rs {

// ZIP method 1, Shrink: LZW of codes from 9 to 13 bits, where code 256
// brings a command (1: one bit more per code; 2: the codes no other code
// goes on from are freed, to be taken again lowest first).
std::unique_ptr<PackedExpander> make_unshrink(std::shared_ptr<const SectorStore> packed, uint64_t size);

}  // namespace rs
