#pragma once

// What every decoder target checks: an input is a choice byte, a declared
// size of three bytes (lowest first, at most 1 MiB), then the packed bytes.
// The decoder is asked for its bytes in blocks of changing sizes; it never
// gives more than the declared size, gives all of it when it says it ended,
// and gives nothing more once it says damaged.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_pc.h"
#include "host/containers/methods/packed_expander.h"
#include "platform/storage/sector_store.h"
#include "doubles/memory_store.h"

namespace rs::fuzz {

struct PackedInput {
  uint8_t choice = 0;
  uint64_t size = 0;
  std::shared_ptr<const SectorStore> packed;
};

inline bool packed_input(const uint8_t* data, size_t size, PackedInput& input) {
  if (size < 4) return false;
  input.choice = data[0];
  input.size = (data[1] | (data[2] << 8) | (uint64_t{data[3]} << 16)) & 0xFFFFF;
  input.packed = std::make_shared<MemoryStore>(std::vector<uint8_t>(data + 4, data + size), false);
  return true;
}

inline void expand_checked(PackedExpander& expander, uint64_t declared) {
  std::vector<uint8_t> buffer(4099);
  uint64_t total = 0;
  for (size_t round = 0;; ++round) {
    const size_t ask = 1 + (round * 977) % buffer.size();
    const ExpandResult r = expander.expand(std::span(buffer).first(ask));
    check(r.count <= ask, "no more bytes than asked for");
    total += r.count;
    check(total <= declared, "no more bytes than the member declares");
    if (r.status == ExpandStatus::end) {
      check(total == declared, "an end gives every declared byte");
      break;
    }
    if (r.status == ExpandStatus::damaged) {
      check(expander.expand(buffer).count == 0, "nothing after damage");
      break;
    }
    check(r.count == ask, "fewer bytes only at the end or at damage");
  }
}

}  // namespace rs::fuzz
