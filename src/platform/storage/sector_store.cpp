#include "platform/storage/sector_store.h"

#include <algorithm>

namespace rs {

StoreWindow::StoreWindow(std::shared_ptr<SectorStore> base, uint64_t offset, uint64_t length)
    : base_(std::move(base)), offset_(offset) {
  const uint64_t held = offset < base_->size() ? base_->size() - offset : 0;
  length_ = std::min(length, held);
}

bool StoreWindow::read(uint64_t offset, std::span<uint8_t> into) const {
  return contains(offset, into.size()) && base_->read(offset_ + offset, into);
}

bool StoreWindow::write(uint64_t offset, std::span<const uint8_t> from) {
  return contains(offset, from.size()) && base_->write(offset_ + offset, from);
}

void StoreWindow::will_read(uint64_t offset, uint64_t length) const {
  if (offset >= length_) return;
  base_->will_read(offset_ + offset, std::min(length, length_ - offset));
}

std::optional<StoreIdentity> StoreWindow::identity() const {
  auto identity = base_->identity();
  if (identity) identity->offset += offset_;
  return identity;
}

}  // namespace rs
