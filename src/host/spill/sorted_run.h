#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/spill/bloom_filter.h"
#include "host/spill/spool.h"

namespace rs {

// The bytes of a run read at a time, and what a run keeps in memory before
// its bytes go to an unnamed file: one block, so that a small folder's
// names cost no file and a large one's cost little memory.
inline constexpr size_t RUN_BLOCK_BYTES = 8192;
inline constexpr uint64_t RUN_MEMORY_LIMIT = 2 * RUN_BLOCK_BYTES;

// Records of a key and a value (byte strings) in the order of their keys'
// bytes, no key twice, written once and then only read: in memory while
// small, else in an unnamed file read a block at a time. What stays in
// memory is the first key of every block and, where the writer asked for
// it, a Bloom filter of the keys.
class SortedRun {
 public:
  uint64_t records() const { return records_; }
  uint64_t bytes() const { return bytes_.size(); }

  // The value of `key`, whose hash is BloomFilter::hash(key), when the run
  // holds it.
  [[nodiscard]] bool get(std::string_view key, uint64_t hash, std::string& value) const;
  [[nodiscard]] bool get(std::string_view key, std::string& value) const {
    return get(key, BloomFilter::hash(key), value);
  }

 private:
  friend class RunWriter;
  friend class RunCursor;

  SortedRun() : bytes_(RUN_MEMORY_LIMIT, true) {}
  size_t blocks() const { return starts_.size(); }
  std::string_view first_key(size_t block) const;
  // The last block whose first key is not above `key`; 0 when there is none.
  size_t block_for(std::string_view key) const;
  bool read_block(size_t block, std::vector<uint8_t>& into) const;

  Spool bytes_;
  std::vector<uint64_t> starts_;   // each block's first byte
  std::string first_keys_;         // each block's first key, one after another
  std::vector<uint32_t> key_ends_;  // where each of them ends in first_keys_
  BloomFilter bloom_;
  uint64_t records_ = 0;
  mutable size_t cached_block_ = SIZE_MAX;  // the block get() read last
  mutable std::vector<uint8_t> cached_;
};

// Writes a run. Keys are added in increasing order.
class RunWriter {
 public:
  // With `bloom_keys`, about that many keys, the run gets a Bloom filter.
  explicit RunWriter(size_t bloom_keys = 0);
  void add(std::string_view key, std::string_view value);
  // The run; nothing when the file refused its bytes (the disk is full).
  std::shared_ptr<const SortedRun> finish();

 private:
  void end_block();

  std::shared_ptr<SortedRun> run_;
  std::vector<uint8_t> block_;
  std::vector<uint32_t> restarts_;  // where records of the block begin, every so many
  size_t in_block_ = 0;             // records in the block
  bool failed_ = false;
};

// The records of a run from a key on, one after the other.
class RunCursor {
 public:
  RunCursor() = default;
  // At the first record whose key is not below `from`.
  RunCursor(std::shared_ptr<const SortedRun> run, std::string_view from);

  bool valid() const { return valid_; }
  // Good until the next step.
  std::string_view key() const { return key_; }
  std::string_view value() const { return value_; }
  void next();
  // False when a block could not be read: the records end there.
  bool failed() const { return failed_; }

 private:
  bool load(size_t block);

  std::shared_ptr<const SortedRun> run_;
  size_t block_ = 0;
  std::vector<uint8_t> bytes_;
  size_t records_end_ = 0;  // where the block's records end
  size_t at_ = 0;
  std::string_view key_;
  std::string_view value_;
  bool valid_ = false;
  bool failed_ = false;
};

}  // namespace rs
