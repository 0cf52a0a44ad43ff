#pragma once

#include <memory>

#include "host/containers/methods/packed_expander.h"
#include "platform/storage/sector_store.h"

namespace rs {

// The two choices of ZIP method 6, Implode, that the member's flags make.
struct ImplodeFlags {
  bool large_window = false;  // 8 KiB back rather than 4 KiB (flag bit 1)
  bool literal_tree = false;  // literals through a tree of their own (flag bit 2)
};

// ZIP method 6, Implode: LZ77 copies and literals told through Shannon-Fano
// trees stored at the start.
std::unique_ptr<PackedExpander> make_explode(std::shared_ptr<const SectorStore> packed, uint64_t size,
                                             ImplodeFlags flags);

}  // namespace rs
