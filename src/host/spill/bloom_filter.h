#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rs {

// A set of keys that says of a key "certainly not added" or "maybe added":
// ten bits a key, so that about one key in a hundred that was not added
// gets a maybe. It spares a look on disk for most keys a run does not hold.
class BloomFilter {
 public:
  BloomFilter() = default;
  explicit BloomFilter(size_t keys);

  static uint64_t hash(std::string_view key);
  void add(uint64_t hash);
  [[nodiscard]] bool may_hold(uint64_t hash) const;
  bool empty() const { return bits_.empty(); }

 private:
  std::vector<uint64_t> bits_;
};

}  // namespace rs
