#include "host/containers/expanded_store.h"

#include <array>

#include "host/containers/spool.h"

namespace rs {

namespace {

constexpr size_t EXPAND_BLOCK = 64 * 1024;

class ExpandedStore : public SectorStore {
 public:
  ExpandedStore(std::unique_ptr<PackedExpander> expander, uint64_t size) : expander_(std::move(expander)), size_(size) {}

  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override {
    return contains(offset, into.size()) && expand_to(offset + into.size()) && expanded_.read(offset, into);
  }
  bool write(uint64_t, std::span<const uint8_t>) override { return false; }

 private:
  bool expand_to(uint64_t end) const {
    std::array<uint8_t, EXPAND_BLOCK> block{};
    while (!failed_ && expanded_.size() < end) {
      const ExpandResult r = expander_->expand(block);
      if (r.count > 0 && !expanded_.append(std::span(block).first(r.count))) failed_ = true;
      if (r.status != ExpandStatus::more || r.count == 0) failed_ = failed_ || expanded_.size() < end;
    }
    return !failed_;
  }

  std::unique_ptr<PackedExpander> expander_;
  uint64_t size_;
  mutable Spool expanded_;
  mutable bool failed_ = false;
};

}  // namespace

std::shared_ptr<SectorStore> expanded_store(std::unique_ptr<PackedExpander> expander, uint64_t size) {
  return std::make_shared<ExpandedStore>(std::move(expander), size);
}

}  // namespace rs
