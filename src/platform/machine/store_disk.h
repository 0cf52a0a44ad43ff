#pragma once

#include <memory>
#include <string>

#include "platform/bios_disk.h"
#include "platform/services/sector_keeper.h"
#include "platform/storage/sector_store.h"

namespace rs {

// A BIOS disk over a store: sector n is the 512 bytes at n × 512. A sector
// that does not lie wholly inside the store is not found. It can be written
// where the store can, and keeps copies of sectors through its keeper.
class StoreSectorDisk : public SectorDisk {
 public:
  // host_file: the image file the store reads, or empty.
  StoreSectorDisk(std::shared_ptr<SectorStore> store, DiskGeometry geometry,
                  std::shared_ptr<SectorKeeper> keeper = nullptr, std::string host_file = {})
      : store_(std::move(store)),
        geometry_(geometry),
        keeper_(std::move(keeper)),
        host_file_(std::move(host_file)) {}

  DiskGeometry geometry() const override { return geometry_; }
  std::string host_file() const override { return host_file_; }
  std::string image_form() const override { return std::string(store_->form()); }
  uint8_t read_sector(uint32_t lba, std::span<uint8_t, SECTOR_BYTES> into) override;
  bool writable() const override { return store_->writable(); }
  uint8_t write_sector(uint32_t lba, std::span<const uint8_t, SECTOR_BYTES> from) override;
  [[nodiscard]] bool keep_copy(std::span<const uint8_t, SECTOR_BYTES> sector) override;

 private:
  std::shared_ptr<SectorStore> store_;
  DiskGeometry geometry_;
  std::shared_ptr<SectorKeeper> keeper_;
  std::string host_file_;
};

}  // namespace rs
