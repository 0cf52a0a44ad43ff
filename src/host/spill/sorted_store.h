#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/spill/sorted_run.h"

namespace rs {

// What a store holds in memory before it writes its records out as a run.
inline constexpr size_t STORE_MEMORY_LIMIT = size_t{512} << 10;

// How a store is used: only put and then read in order (a sort: its
// records wait in memory unsorted until they are read or written out), or
// also asked for single keys, for which each run keeps a Bloom filter.
enum class StoreUse { in_order, lookups };

// Records of a key and a value (byte strings), kept in the order of their
// keys' bytes within a bound of memory: past it, what is in memory is
// written out as a sorted run (an unnamed file once it outgrows a block),
// and runs of one size, once there are several, are merged into one of the
// next size. A record put again replaces the one before. So a million names
// take the memory of a few thousand, each record is written out a few times
// at most, and a lookup reads at most a block of each run, none where a
// run's Bloom filter says the key is not there.
class SortedStore {
 public:
  explicit SortedStore(StoreUse use = StoreUse::lookups, size_t memory_limit = STORE_MEMORY_LIMIT);
  SortedStore(const SortedStore&) = delete;
  SortedStore& operator=(const SortedStore&) = delete;

  void put(std::string_view key, std::string_view value);
  [[nodiscard]] bool get(std::string_view key, std::string& value) const;
  [[nodiscard]] bool contains(std::string_view key) const;
  // Writes out what is held in memory, as one run, for a store that is
  // kept a long time and only read from now on.
  void freeze();

  // The records from a key on, in order, each key once with its last value.
  // Records put while it is used may or may not be seen.
  class Cursor {
   public:
    bool valid() const { return current_ != SIZE_MAX; }
    std::string_view key() const;
    std::string_view value() const;
    void next();

   private:
    friend class SortedStore;
    using Memory = std::map<std::string, std::string, std::less<>>;
    void settle();

    std::shared_ptr<const Memory> memory_;
    Memory::const_iterator in_memory_;
    std::vector<RunCursor> runs_;  // the newest first
    size_t current_ = SIZE_MAX;    // 0 the memory, i + 1 runs_[i]
  };
  Cursor seek(std::string_view from = {}) const;

 private:
  using Memory = Cursor::Memory;
  // What is in memory, as a run of its own.
  void write_out() const;
  std::shared_ptr<const SortedRun> run_of_memory() const;
  std::shared_ptr<const SortedRun> run_of_appended() const;
  // Merges the runs from `first` on (the newest) into one.
  void merge_runs(size_t first) const;

  // A run and how many times its records were merged to make it.
  struct Run {
    std::shared_ptr<const SortedRun> run;
    int tier = 0;
  };

  StoreUse use_;
  // Reading a sort writes out what waits in memory, so that cursors read
  // runs alone: what is in memory changes, what the store holds does not.
  mutable size_t memory_limit_;
  mutable std::shared_ptr<Memory> memory_;                            // for lookups
  mutable std::vector<std::pair<std::string, std::string>> appended_;  // for a sort, as put
  mutable size_t memory_bytes_ = 0;
  mutable std::vector<Run> runs_;  // the oldest first
};

}  // namespace rs
