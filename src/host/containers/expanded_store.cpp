#include "host/containers/expanded_store.h"

#include <algorithm>
#include <array>

#include "host/containers/archive_content.h"
#include "host/containers/spool.h"

namespace rs {

namespace {

constexpr size_t EXPAND_BLOCK = 64 * 1024;

class ExpandedStore : public SectorStore {
 public:
  ExpandedStore(std::unique_ptr<PackedExpander> expander, uint64_t size, std::shared_ptr<ExpansionBudget> budget)
      : expander_(std::move(expander)), size_(size), budget_(std::move(budget)) {}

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
      if (r.count > 0 && (!member_bytes_counted(*budget_, expanded_.size(), r.count) ||
                          !expanded_.append(std::span(block).first(r.count)))) {
        failed_ = true;
      }
      if (r.status != ExpandStatus::more || r.count == 0) failed_ = failed_ || expanded_.size() < end;
    }
    return !failed_;
  }

  std::unique_ptr<PackedExpander> expander_;
  uint64_t size_;
  std::shared_ptr<ExpansionBudget> budget_;
  mutable Spool expanded_;
  mutable bool failed_ = false;
};

}  // namespace

bool member_bytes_counted(ExpansionBudget& budget, uint64_t at, uint64_t n) {
  const uint64_t looked_at = at < ENTRY_LOAD_LIMIT ? std::min(n, ENTRY_LOAD_LIMIT - at) : 0;
  return budget.pass(looked_at) && (n == looked_at || budget.take(n - looked_at));
}

std::shared_ptr<SectorStore> expanded_store(std::unique_ptr<PackedExpander> expander, uint64_t size,
                                            std::shared_ptr<ExpansionBudget> budget) {
  return std::make_shared<ExpandedStore>(std::move(expander), size, std::move(budget));
}

}  // namespace rs
