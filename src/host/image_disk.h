#pragma once

#include <memory>

#include "host/image_file.h"
#include "platform/bios_disk.h"

namespace rs {

// A BIOS disk over an image file, read-only: sector n is the 512 bytes at
// n × 512. A sector that does not lie wholly inside the file is not found.
class ImageSectorDisk : public SectorDisk {
 public:
  ImageSectorDisk(std::shared_ptr<const ImageFile> image, DiskGeometry geometry)
      : image_(std::move(image)), geometry_(geometry) {}

  DiskGeometry geometry() const override { return geometry_; }
  uint8_t read_sector(uint32_t lba, std::span<uint8_t, SECTOR_BYTES> into) override;

 private:
  std::shared_ptr<const ImageFile> image_;
  DiskGeometry geometry_;
};

// A hard disk that no image stands for: a partition sector with one active
// FAT16 partition, whose clean boot sector and empty FATs follow; every other
// sector reads as zeros. Nothing is held but those few sectors.
std::unique_ptr<SectorDisk> make_clean_hard_disk();

}  // namespace rs
