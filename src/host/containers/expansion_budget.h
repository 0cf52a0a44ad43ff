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
// What may be expanded below one outermost container only to be looked at
// or passed over, whatever its size: the bytes of the files the walk loads
// from it one at a time, and those of members too large to load that lie in
// a stream before the next one.
inline constexpr uint64_t PASS_LIMIT = EXPANSION_LIMIT;

// Owned by a shared pointer: the stores that read a container's members
// lazily hold it as long as they are read.
class ExpansionBudget : public std::enable_shared_from_this<ExpansionBudget> {
 public:
  ExpansionBudget(uint64_t container_size, std::shared_ptr<ExpansionBudget> outer);

  // Counts n more bytes expanded to be kept while the container is walked
  // (its files read in one pass, a container inside it): false once this
  // container or one it lies in has passed its limit.
  [[nodiscard]] bool take(uint64_t n);
  // Counts n more bytes expanded only to be looked at or passed over, which
  // spends nothing of the limit: false once the work below the outermost
  // container has passed PASS_LIMIT.
  [[nodiscard]] bool pass(uint64_t n);
  // The container has reached its limit (a take was refused): nothing more
  // in it is read as a container.
  bool spent() const { return spent_; }

 private:
  uint64_t own_size_;
  uint64_t limit_;
  uint64_t used_ = 0;
  uint64_t passed_ = 0;
  bool spent_ = false;
  std::shared_ptr<ExpansionBudget> outer_;
};

}  // namespace rs
