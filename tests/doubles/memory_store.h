#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "platform/storage/sector_store.h"

namespace rs {

// A store over bytes held in memory.
class MemoryStore : public SectorStore {
 public:
  explicit MemoryStore(std::vector<uint8_t> bytes, bool writable = true)
      : bytes_(std::move(bytes)), writable_(writable) {}

  uint64_t size() const override { return bytes_.size(); }
  bool writable() const override { return writable_; }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override;
  [[nodiscard]] bool reads_whole(uint64_t offset, uint64_t length) const override;
  [[nodiscard]] bool write(uint64_t offset, std::span<const uint8_t> from) override;

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // The 512-byte sector with this number cannot be read, as one that a disk
  // image marks missing or unreadable: neither can any range that touches it.
  void mark_unreadable(uint64_t sector) { unreadable_.insert(sector); }

 private:
  std::vector<uint8_t> bytes_;
  bool writable_;
  std::set<uint64_t> unreadable_;
};

}  // namespace rs
