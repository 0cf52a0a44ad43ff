#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/storage/sector_store.h"

namespace rs {

// A store that passes every call to another one and keeps, in the order they
// came, the reads it was asked for and the hints it was given.
class RecordingStore : public SectorStore {
 public:
  struct Event {
    bool hint = false;  // will_read; otherwise a read
    uint64_t offset = 0;
    uint64_t length = 0;
  };

  explicit RecordingStore(std::shared_ptr<SectorStore> base) : base_(std::move(base)) {}

  uint64_t size() const override { return base_->size(); }
  bool writable() const override { return base_->writable(); }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override {
    events_.push_back({false, offset, into.size()});
    return base_->read(offset, into);
  }
  [[nodiscard]] bool reads_whole(uint64_t offset, uint64_t length) const override {
    return base_->reads_whole(offset, length);
  }
  [[nodiscard]] bool write(uint64_t offset, std::span<const uint8_t> from) override {
    return base_->write(offset, from);
  }
  [[nodiscard]] bool flush() override { return base_->flush(); }
  void will_read(uint64_t offset, uint64_t length) const override {
    events_.push_back({true, offset, length});
    base_->will_read(offset, length);
  }
  [[nodiscard]] DosError refusal() const override { return base_->refusal(); }
  [[nodiscard]] std::string_view form() const override { return base_->form(); }
  [[nodiscard]] bool still_in_place() const override { return base_->still_in_place(); }
  [[nodiscard]] std::optional<StoreIdentity> identity() const override { return base_->identity(); }

  const std::vector<Event>& events() const { return events_; }
  // Bytes read since the start, or since the event numbered `from`.
  uint64_t bytes_read(size_t from = 0) const {
    uint64_t bytes = 0;
    for (size_t i = from; i < events_.size(); ++i) bytes += events_[i].hint ? 0 : events_[i].length;
    return bytes;
  }

 private:
  std::shared_ptr<SectorStore> base_;
  mutable std::vector<Event> events_;
};

}  // namespace rs
