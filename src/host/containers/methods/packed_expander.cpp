#include "host/containers/methods/packed_expander.h"

#include <algorithm>

namespace rs {

ExpandResult PackedExpander::expand(std::span<uint8_t> into) {
  ExpandResult result;
  while (!damaged_ && left_ > 0 && result.count < into.size()) {
    if (pending_at_ == pending_.size()) {
      pending_.clear();
      pending_at_ = 0;
      if (!step(pending_)) {
        damaged_ = true;
        break;
      }
      if (left_ < pending_.size()) pending_.resize(static_cast<size_t>(left_));
      continue;
    }
    const size_t n = std::min(pending_.size() - pending_at_, into.size() - result.count);
    std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pending_at_), n, into.begin() + result.count);
    pending_at_ += n;
    result.count += n;
    left_ -= n;
    if (left_ == 0 && !finish()) damaged_ = true;
  }
  result.status = damaged_ ? ExpandStatus::damaged : left_ == 0 ? ExpandStatus::end : ExpandStatus::more;
  return result;
}

}  // namespace rs
