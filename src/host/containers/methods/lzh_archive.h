#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/containers/methods/packed_expander.h"
#include "platform/storage/sector_store.h"

namespace rs {

// A member of an LZH archive as its header tells it, read through liblhasa,
// which knows every LZH method (-lh0- to -lh7-, -lh1-, -lzs-, -lz5-, -pm0- to
// -pm2- ...) and header level.
struct LzhMember {
  std::string path;    // with '/' between folders; liblhasa puts DOS names in lower case
  std::string method;  // "-lh5-"
  uint64_t size = 0;
  uint64_t packed_size = 0;
  uint32_t timestamp = 0;  // Unix time
  uint8_t attributes = 0;  // DOS read-only, hidden and system bits, where kept
  bool directory = false;
  uint64_t header_at = 0;  // where its header starts in the archive
};

struct LzhListing {
  std::vector<LzhMember> members;  // in archive order
  bool damaged = false;            // the headers stop before the archive does
};

// The members of an archive (an archive behind a self-extracting program's
// stub too), headers only.
LzhListing lzh_list(std::shared_ptr<const SectorStore> file);

// The bytes of member `index` of the listing, expanded as they are asked
// for and checked against the header's CRC at the end; never more than its
// size. Damage when the member is not there or its method is unknown.
std::unique_ptr<PackedExpander> make_lzh_expander(std::shared_ptr<const SectorStore> file, size_t index);

// The same for a member the listing gave, read from its header on, without
// the headers before it; damage when no such member starts there.
std::unique_ptr<PackedExpander> make_lzh_expander(std::shared_ptr<const SectorStore> file, const LzhMember& member);

// Whether liblhasa decodes a method ("-lh5-"); a directory is no method.
bool lzh_method_known(const std::string& method);

}  // namespace rs
