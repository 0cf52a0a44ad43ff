#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/unique_fd.h"
#include "platform/storage/sector_store.h"

namespace rs {

// The bytes read out of a container, one entry after another: in memory up
// to SPOOL_MEMORY_LIMIT, then in an unnamed temporary file that goes with the
// spool. Read-only to everyone but its writer.
inline constexpr uint64_t SPOOL_MEMORY_LIMIT = uint64_t{64} << 20;

class Spool : public SectorStore {
 public:
  Spool() = default;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override;
  [[nodiscard]] bool write(uint64_t, std::span<const uint8_t>) override { return false; }

  // Adds bytes at the end; false when the temporary file cannot take them.
  [[nodiscard]] bool append(std::span<const uint8_t> bytes);
  // Gives up everything from `size` on.
  void truncate(uint64_t size);
  bool in_file() const { return static_cast<bool>(file_); }

 private:
  bool move_to_file();

  std::vector<uint8_t> memory_;
  UniqueFd file_;
  uint64_t size_ = 0;
};

}  // namespace rs
