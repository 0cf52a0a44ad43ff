#pragma once

#include <cstdint>
#include <memory>

namespace rs {

// What reading a container may expand to: 1 GiB, or 100 times the
// container's own size where that is less (but never less than 64 MiB, so
// that a small archive of a file that compresses well is read whole). Bytes
// that a container inside another one expands to beyond its own size count
// for the outer one too, so nesting multiplies nothing: everything read below
// one outermost container stays within that container's limit.
inline constexpr uint64_t EXPANSION_LIMIT = uint64_t{1} << 30;
inline constexpr uint64_t EXPANSION_RATIO = 100;
inline constexpr uint64_t EXPANSION_FLOOR = uint64_t{64} << 20;

class ExpansionBudget {
 public:
  ExpansionBudget(uint64_t container_size, std::shared_ptr<ExpansionBudget> outer);

  // Counts n more bytes read; false once this container or one it lies in
  // has passed its limit.
  [[nodiscard]] bool take(uint64_t n);

 private:
  uint64_t own_size_;
  uint64_t limit_;
  uint64_t used_ = 0;
  std::shared_ptr<ExpansionBudget> outer_;
};

}  // namespace rs
