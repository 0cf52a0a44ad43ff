// Any bytes as an LZH archive: listed through liblhasa, then every member
// listed is expanded (the first 64 of them, 256 KiB each at most). Whatever
// the bytes, nothing comes out past what a member's header declares.
#include <algorithm>

#include "host/containers/methods/lzh_archive.h"
#include "packed_fuzz.h"
#include "doubles/memory_store.h"

namespace {

constexpr size_t MOST_MEMBERS = 64;
constexpr uint64_t MOST_BYTES = 256 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto file = std::make_shared<rs::MemoryStore>(std::vector<uint8_t>(data, data + size), false);
  const rs::LzhListing listing = rs::lzh_list(file);
  for (size_t i = 0; i < std::min(listing.members.size(), MOST_MEMBERS); ++i) {
    if (listing.members[i].size > MOST_BYTES || listing.members[i].directory) continue;
    auto expander = rs::make_lzh_expander(file, i);
    rs::fuzz::expand_checked(*expander, listing.members[i].size);
  }
  return 0;
}
