#include "host/containers/store_file.h"

#include <algorithm>

namespace rs {

namespace {

class StoreFile : public DosFile {
 public:
  explicit StoreFile(std::shared_ptr<SectorStore> store) : store_(std::move(store)) {}

  DosError read(std::span<uint8_t> into, size_t& count) override {
    const uint64_t left = store_->size() - std::min(position_, store_->size());
    count = static_cast<size_t>(std::min<uint64_t>(into.size(), left));
    if (!store_->read(position_, into.first(count))) {
      count = 0;
      return DosError::read_fault;
    }
    position_ += count;
    return DosError::none;
  }
  DosError seek(SeekOrigin origin, int64_t offset, uint64_t& position) override {
    if (!seek_target(origin, offset, position_, store_->size(), position)) return DosError::invalid_function;
    position_ = position;
    return DosError::none;
  }
  DosError write(std::span<const uint8_t>, size_t& count) override {
    count = 0;
    return DosError::inside_archive;
  }
  DosError close() override { return DosError::none; }
  void abandon() override {}

 private:
  std::shared_ptr<SectorStore> store_;
  uint64_t position_ = 0;
};

}  // namespace

std::unique_ptr<DosFile> open_store_file(std::shared_ptr<SectorStore> store) {
  return std::make_unique<StoreFile>(std::move(store));
}

}  // namespace rs
