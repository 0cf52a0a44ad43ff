#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/storage/sector_store.h"

namespace rs {

// The disk an image file holds in a form other than raw sectors, read out of
// it and never written.
class DecodedStore : public SectorStore {
 public:
  bool writable() const override { return false; }
  [[nodiscard]] bool write(uint64_t, std::span<const uint8_t>) override { return false; }

 protected:
  // The bytes at `offset` of a disk the image keeps in blocks of
  // `block_bytes`, read a block's piece at a time by `in_block(at, piece)`;
  // false as soon as a piece cannot be read.
  template <typename InBlock>
  bool read_by_blocks(uint64_t offset, std::span<uint8_t> into, uint64_t block_bytes, const InBlock& in_block) const {
    if (!contains(offset, into.size())) return false;
    size_t done = 0;
    while (done < into.size()) {
      const uint64_t at = offset + done;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(into.size() - done, block_bytes - at % block_bytes));
      if (!in_block(at, into.subspan(done, n))) return false;
      done += n;
    }
    return true;
  }

  // The bytes at `offset`, read through a library that may give fewer than
  // it is asked for: `read_at(piece, at)` gives how many it read, 0 or less
  // where it fails.
  template <typename ReadAt>
  bool read_through(uint64_t offset, std::span<uint8_t> into, const ReadAt& read_at) const {
    if (!contains(offset, into.size())) return false;
    size_t done = 0;
    while (done < into.size()) {
      const ssize_t got = read_at(into.subspan(done), offset + done);
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }
};

}  // namespace rs
