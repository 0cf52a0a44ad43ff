#include "platform/fat/fat_file_store.h"

#include <algorithm>

namespace rs {

namespace {

class FatFileStore : public SectorStore {
 public:
  FatFileStore(std::shared_ptr<FatVolume> volume, Chain chain, uint32_t size, bool writable)
      : volume_(std::move(volume)), chain_(std::move(chain.clusters)), writable_(writable) {
    size_ = std::min<uint64_t>(size, static_cast<uint64_t>(chain_.size()) * volume_->cluster_bytes());
  }

  uint64_t size() const override { return size_; }
  bool writable() const override { return writable_; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override {
    return contains(offset, into.size()) && volume_->read_content(chain_, offset, into);
  }
  bool write(uint64_t offset, std::span<const uint8_t> from) override {
    return writable_ && contains(offset, from.size()) && volume_->write_content(chain_, offset, from);
  }
  bool flush() override { return volume_->flush_image() == DosError::none; }
  DosError refusal() const override { return volume_->refusal(); }
  bool still_in_place() const override { return volume_->image_in_place(); }

 private:
  std::shared_ptr<FatVolume> volume_;
  std::vector<uint32_t> chain_;
  uint64_t size_ = 0;
  bool writable_;
};

}  // namespace

std::shared_ptr<SectorStore> make_fat_file_store(std::shared_ptr<FatVolume> volume, uint32_t first_cluster,
                                                 uint32_t size, bool writable) {
  Chain chain = volume->file_chain(first_cluster, size);
  writable = writable && volume->writable();
  return std::make_shared<FatFileStore>(std::move(volume), std::move(chain), size, writable);
}

}  // namespace rs
