#pragma once

#include <cstdint>
#include <span>

namespace rs {

// Reads or writes every byte, going on after a partial transfer or a
// signal; false on an error, or when the file ends before the bytes do.
[[nodiscard]] bool read_all_at(int fd, std::span<uint8_t> into, uint64_t offset);
[[nodiscard]] bool write_all_at(int fd, std::span<const uint8_t> from, uint64_t offset);
[[nodiscard]] bool write_all(int fd, std::span<const uint8_t> from);

}  // namespace rs
