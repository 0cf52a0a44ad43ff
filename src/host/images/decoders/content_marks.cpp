#include "host/images/decoders/content_marks.h"

#include <algorithm>
#include <vector>

namespace rs {

bool holds_at(const SectorStore& file, uint64_t offset, std::string_view bytes) {
  std::vector<uint8_t> found(bytes.size());
  return file.read(offset, found) && std::equal(found.begin(), found.end(), bytes.begin(), bytes.end(),
                                                [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

uint16_t le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

uint32_t le32(const uint8_t* at) { return le16(at) | (static_cast<uint32_t>(le16(at + 2)) << 16); }

uint64_t le64(const uint8_t* at) { return le32(at) | (static_cast<uint64_t>(le32(at + 4)) << 32); }

uint32_t be32(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) | (at[2] << 8) | at[3];
}

uint64_t be64(const uint8_t* at) { return (static_cast<uint64_t>(be32(at)) << 32) | be32(at + 4); }

}  // namespace rs
