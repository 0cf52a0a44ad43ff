#include "host/containers/expansion_budget.h"

#include <algorithm>

namespace rs {

ExpansionBudget::ExpansionBudget(uint64_t container_size, std::shared_ptr<ExpansionBudget> outer)
    : own_size_(container_size),
      limit_(std::min(EXPANSION_LIMIT, std::max(EXPANSION_FLOOR, container_size * EXPANSION_RATIO))),
      outer_(std::move(outer)) {}

bool ExpansionBudget::take(uint64_t n) {
  const uint64_t grown_before = std::max(used_, own_size_) - own_size_;
  used_ += n;
  const uint64_t grown = std::max(used_, own_size_) - own_size_;
  bool within = used_ <= limit_;
  if (outer_ && grown > grown_before) within = outer_->take(grown - grown_before) && within;
  spent_ = spent_ || !within;
  return within;
}

bool ExpansionBudget::pass(uint64_t n) {
  passed_ += n;
  const bool within = passed_ <= PASS_LIMIT;
  return outer_ ? outer_->pass(n) && within : within;
}

}  // namespace rs
