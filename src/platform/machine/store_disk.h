#pragma once

#include <memory>

#include "platform/bios_disk.h"
#include "platform/sector_keeper.h"
#include "platform/sector_store.h"

namespace rs {

// A BIOS disk over a store: sector n is the 512 bytes at n × 512. A sector
// that does not lie wholly inside the store is not found. It can be written
// where the store can, and keeps copies of sectors through its keeper.
class StoreSectorDisk : public SectorDisk {
 public:
  StoreSectorDisk(std::shared_ptr<SectorStore> store, DiskGeometry geometry,
                  std::shared_ptr<SectorKeeper> keeper = nullptr)
      : store_(std::move(store)), geometry_(geometry), keeper_(std::move(keeper)) {}

  DiskGeometry geometry() const override { return geometry_; }
  uint8_t read_sector(uint32_t lba, std::span<uint8_t, SECTOR_BYTES> into) override;
  bool writable() const override { return store_->writable(); }
  uint8_t write_sector(uint32_t lba, std::span<const uint8_t, SECTOR_BYTES> from) override;
  [[nodiscard]] bool keep_copy(std::span<const uint8_t, SECTOR_BYTES> sector) override;

 private:
  std::shared_ptr<SectorStore> store_;
  DiskGeometry geometry_;
  std::shared_ptr<SectorKeeper> keeper_;
};

}  // namespace rs
