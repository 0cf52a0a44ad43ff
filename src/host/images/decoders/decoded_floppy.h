#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/images/decoders/decoded_store.h"
#include "platform/bios_disk.h"

namespace rs {

// A floppy decoded whole into memory: its sectors in the order a raw image
// has them (cylinder, head, sector), and which of them the image marks as
// missing or unreadable. A read that touches one of those fails.
class DecodedFloppy : public DecodedStore {
 public:
  DecodedFloppy(DiskGeometry geometry, std::vector<uint8_t> bytes, std::vector<bool> unreadable)
      : geometry_(geometry), bytes_(std::move(bytes)), unreadable_(std::move(unreadable)) {}

  uint64_t size() const override { return bytes_.size(); }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override;

  // The geometry the image gives.
  DiskGeometry geometry() const { return geometry_; }

 private:
  DiskGeometry geometry_;
  std::vector<uint8_t> bytes_;
  std::vector<bool> unreadable_;  // one per sector
};

}  // namespace rs
