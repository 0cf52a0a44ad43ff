#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/unique_fd.h"
#include "platform/storage/sector_store.h"

namespace rs {

// What a container's spool holds in memory before the rest goes to disk:
// enough for any file the walk loads (655,359 bytes), so that a member read
// to be examined costs no file, and little beside the program's own memory.
inline constexpr uint64_t SPOOL_MEMORY_LIMIT = uint64_t{1} << 20;

// Bytes added one piece after another and read back anywhere: in memory up
// to a limit, then in an unnamed temporary file that goes with the spool.
// Read-only to everyone but its writer.
class Spool : public SectorStore {
 public:
  // Where the bytes cannot go to a file, `keep_in_memory` keeps them in
  // memory all the same (a store that must not lose them); otherwise the
  // append that would pass the limit fails.
  explicit Spool(uint64_t memory_limit = SPOOL_MEMORY_LIMIT, bool keep_in_memory = false)
      : memory_limit_(memory_limit), keep_in_memory_(keep_in_memory) {}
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

  uint64_t memory_limit_;
  bool keep_in_memory_;
  bool no_file_ = false;  // a file was refused: the bytes stay in memory
  std::vector<uint8_t> memory_;
  UniqueFd file_;
  uint64_t size_ = 0;
};

}  // namespace rs
