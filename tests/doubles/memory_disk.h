#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bios_disk.h"

namespace rs {

// A disk held in memory, for tests: sectors zero until set. Reads can be made
// to fail a number of times first, each with the status given. It can be
// written unless made write-protected, and keeps copies in a list unless told
// that it has no room for them.
class MemoryDisk : public SectorDisk {
 public:
  explicit MemoryDisk(DiskGeometry geometry);

  [[nodiscard]] DiskGeometry geometry() const override { return geometry_; }
  [[nodiscard]] uint8_t read_sector(uint32_t lba, std::span<uint8_t, SECTOR_BYTES> into) override;
  [[nodiscard]] bool writable() const override { return !write_protected_; }
  [[nodiscard]] uint8_t write_sector(uint32_t lba, std::span<const uint8_t, SECTOR_BYTES> from) override;
  [[nodiscard]] bool keep_copy(std::span<const uint8_t, SECTOR_BYTES> sector) override;

  std::span<uint8_t, SECTOR_BYTES> sector(uint32_t lba);
  void fail_next_reads(std::vector<uint8_t> statuses) { failures_ = std::move(statuses); }
  void set_write_protected(bool on) { write_protected_ = on; }
  void set_copies_refused(bool on) { copies_refused_ = on; }
  const std::vector<std::array<uint8_t, SECTOR_BYTES>>& copies() const { return copies_; }

 private:
  DiskGeometry geometry_;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> failures_;
  bool write_protected_ = false;
  bool copies_refused_ = false;
  std::vector<std::array<uint8_t, SECTOR_BYTES>> copies_;
};

}  // namespace rs
