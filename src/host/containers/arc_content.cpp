#include "host/containers/arc_content.h"

#include <array>

#include "host/containers/helper_content.h"
#include "host/containers/unar_content.h"

namespace rs {

namespace {

constexpr uint8_t ARC_MARK = 0x1A;
constexpr uint8_t OLD_STORED = 1;  // the first ARC's method, whose header has no original size
constexpr uint8_t CRUSHED = 10;    // PAK's own methods
constexpr uint8_t DISTILLED = 11;
constexpr size_t NAME_BYTES = 13;
constexpr size_t HEADER_BYTES = 29;
constexpr size_t OLD_HEADER_BYTES = 25;
constexpr int MOST_MEMBERS = 100'000;

// The copy's name has two dots, which no ARC member's name has.
constexpr HelperReading NOMARCH_READING = {"ARC", "/usr/bin/nomarch", {"-U", "archive.to.read"}, "archive.to.read", {}};

uint32_t dword_at(std::span<const uint8_t> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool name_fits(std::span<const uint8_t> name) {
  size_t length = 0;
  while (length < name.size() && name[length] != 0) {
    if (name[length] <= ' ' || name[length] >= 0x7F) return false;
    ++length;
  }
  return length > 0 && length < name.size();
}

// Whether a member of the archive is packed by one of PAK's own methods: its
// headers followed from the first to the end mark.
bool pak_methods(const SectorStore& file) {
  uint64_t at = 0;
  for (int member = 0; member < MOST_MEMBERS; ++member) {
    std::array<uint8_t, HEADER_BYTES> h{};
    if (!file.contains(at, 2) || !file.read(at, std::span(h).first(2)) || h[0] != ARC_MARK || h[1] == 0) return false;
    if (h[1] == CRUSHED || h[1] == DISTILLED) return true;
    const size_t header = h[1] == OLD_STORED ? OLD_HEADER_BYTES : HEADER_BYTES;
    if (!file.contains(at, header) || !file.read(at, std::span(h).first(header))) return false;
    at += header + dword_at(h, 15);
  }
  return false;
}

}  // namespace

bool arc_header_at(const SectorStore& file, uint64_t at) {
  std::array<uint8_t, HEADER_BYTES> h{};
  if (!file.contains(at, 2 + NAME_BYTES) || !file.read(at, std::span(h).first(2 + NAME_BYTES))) return false;
  return h[0] == ARC_MARK && h[1] >= OLD_STORED && h[1] <= DISTILLED && name_fits(std::span(h).subspan(2, NAME_BYTES));
}

bool arc_header(const ContainerProbe& probe) { return arc_header_at(*probe.file, 0); }

ContainerContent open_arc(const ContainerSource& source) {
  if (pak_methods(*source.file)) return open_pak(source);
  return open_with_helper(source, NOMARCH_READING);
}

}  // namespace rs
