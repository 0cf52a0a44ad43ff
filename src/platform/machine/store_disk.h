#pragma once

#include <memory>
#include <string>

#include "platform/bios_disk.h"
#include "platform/sector_store.h"

namespace rs {

// A BIOS disk over a store, read-only: sector n is the 512 bytes at n × 512.
// A sector that does not lie wholly inside the store is not found.
class StoreSectorDisk : public SectorDisk {
 public:
  // host_file: the image file the store reads, or empty.
  StoreSectorDisk(std::shared_ptr<const SectorStore> store, DiskGeometry geometry, std::string host_file = {})
      : store_(std::move(store)), geometry_(geometry), host_file_(std::move(host_file)) {}

  DiskGeometry geometry() const override { return geometry_; }
  std::string host_file() const override { return host_file_; }
  uint8_t read_sector(uint32_t lba, std::span<uint8_t, SECTOR_BYTES> into) override;

 private:
  std::shared_ptr<const SectorStore> store_;
  DiskGeometry geometry_;
  std::string host_file_;
};

}  // namespace rs
