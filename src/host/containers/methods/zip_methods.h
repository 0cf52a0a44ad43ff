#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "host/containers/methods/packed_expander.h"
#include "platform/storage/sector_store.h"

namespace rs {

// What the central directory tells of a member packed by an old method.
struct ZipPacked {
  uint16_t method = 0;
  uint16_t flags = 0;  // the general purpose bits
  uint32_t crc = 0;
  uint64_t size = 0;  // expanded
};

// True for the methods of PKZIP 1.x that the decoders here read: Shrink (1),
// Reduce (2 to 5) and Implode (6).
bool zip_method_ours(uint16_t method);

// The member's bytes from its packed bytes (exactly the member's, as the
// directory gives their size), checked against its CRC at the end; none for a
// method not ours.
std::unique_ptr<PackedExpander> make_zip_expander(const ZipPacked& member, std::shared_ptr<const SectorStore> packed);

// Where a member's packed bytes start, from its local header; none when no
// local header is there or `packed_size` bytes from there run past the file.
std::optional<uint64_t> zip_packed_offset(const SectorStore& file, uint64_t header_offset, uint64_t packed_size);

}  // namespace rs
