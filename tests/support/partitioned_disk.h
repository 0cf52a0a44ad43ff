#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rs::test {

// One partition of a hard disk the tests lay out.
struct PartitionPiece {
  uint8_t type = 0x06;
  std::vector<uint8_t> volume;  // what the partition holds; it is as long, in whole sectors
  bool logical = false;         // a logical drive inside the extended partition
};

// A hard disk of 16 heads of 63 sectors. Its partition sector holds the
// primary pieces in the order given, and one extended partition (05h) in
// the entry after the primary pieces that come before the first logical
// one; the logical pieces follow each other inside it, each one track after
// its link sector, linked in the order given. Each piece starts on a track.
struct PartitionedDisk {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> starts;  // where each piece starts, in sectors, in the order given
  std::vector<uint64_t> links;   // the link sectors in the order of the chain
  uint64_t extended_start = 0;   // sectors
  uint64_t extended_sectors = 0;

  // Points the link entry of the index-th link sector at `sector`, counted
  // from the start of the extended partition as links are.
  void set_next_link(size_t index, uint64_t sector);
};

PartitionedDisk partitioned_disk(const std::vector<PartitionPiece>& pieces);

}  // namespace rs::test
