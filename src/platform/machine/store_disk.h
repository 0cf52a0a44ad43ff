#pragma once

#include <memory>

#include "platform/bios_disk.h"
#include "platform/sector_store.h"

namespace rs {

// A BIOS disk over a store, read-only: sector n is the 512 bytes at n × 512.
// A sector that does not lie wholly inside the store is not found.
class StoreSectorDisk : public SectorDisk {
 public:
  StoreSectorDisk(std::shared_ptr<const SectorStore> store, DiskGeometry geometry)
      : store_(std::move(store)), geometry_(geometry) {}

  DiskGeometry geometry() const override { return geometry_; }
  uint8_t read_sector(uint32_t lba, std::span<uint8_t, SECTOR_BYTES> into) override;

 private:
  std::shared_ptr<const SectorStore> store_;
  DiskGeometry geometry_;
};

}  // namespace rs
