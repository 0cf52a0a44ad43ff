#pragma once

#include <memory>

#include "host/containers/expansion_budget.h"
#include "host/containers/methods/packed_expander.h"
#include "platform/storage/sector_store.h"

namespace rs {

// Counts `n` more bytes of a member read lazily, `at` of them expanded
// before: as far as a file the walk loads may reach they are only looked at
// (ExpansionBudget::pass); beyond that they are a container's, read to be
// walked, and count against the limit. False once the budget refuses them.
[[nodiscard]] bool member_bytes_counted(ExpansionBudget& budget, uint64_t at, uint64_t n);

// A member's bytes as a store, expanded only as far as they are read and
// counted against the budget of its container as they are: what was
// expanded is kept in memory, and in an unnamed temporary file past 64 MiB.
// A read fails where the member is damaged or the budget is spent, from
// there on.
std::shared_ptr<SectorStore> expanded_store(std::unique_ptr<PackedExpander> expander, uint64_t size,
                                            std::shared_ptr<ExpansionBudget> budget);

}  // namespace rs
