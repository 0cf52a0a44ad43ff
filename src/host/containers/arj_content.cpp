#include "host/containers/arj_content.h"

#include <array>

#include "host/containers/helper_content.h"

namespace rs {

namespace {

constexpr uint16_t LONGEST_HEADER = 2600;
constexpr size_t FIXED_BYTES = 11;  // the mark, the size and the fixed part up to the file type
constexpr uint8_t MAIN_HEADER_TYPE = 2;
constexpr uint8_t VOLUME_FLAG = 0x04;   // of the main header: another volume follows
constexpr uint8_t EXTFILE_FLAG = 0x08;  // of a file header: it goes on from the volume before

constexpr HelperReading ARJ_READING = {
    "ARJ", "/usr/bin/arj", {"x", "-y", "-i", "ARCHIVE.ARJ", "FILES/"}, "ARCHIVE.ARJ", "FILES"};

struct ArjHeader {
  uint16_t size = 0;  // of the basic header, after the mark and the size
  uint8_t flags = 0;
  uint8_t type = 0;
};

std::optional<ArjHeader> header_at(const SectorStore& file, uint64_t at) {
  std::array<uint8_t, FIXED_BYTES> b{};
  if (!file.contains(at, b.size()) || !file.read(at, b) || b[0] != 0x60 || b[1] != 0xEA) return std::nullopt;
  const ArjHeader header{static_cast<uint16_t>(b[2] | (b[3] << 8)), b[8], b[10]};
  if (header.size > LONGEST_HEADER || b[4] > header.size || b[4] < FIXED_BYTES - 4) return std::nullopt;
  return header;
}

// Where the header after the one at `at` starts: past its basic header, its
// CRC and its extended headers (each with a CRC), ended by a size of 0.
std::optional<uint64_t> next_header(const SectorStore& file, uint64_t at, uint16_t size) {
  uint64_t next = at + 4 + size + 4;
  for (int extended = 0; extended < 16; ++extended) {
    std::array<uint8_t, 2> b{};
    if (!file.contains(next, b.size()) || !file.read(next, b)) return std::nullopt;
    const uint16_t length = static_cast<uint16_t>(b[0] | (b[1] << 8));
    next += 2;
    if (length == 0) return next;
    next += length + 4;
  }
  return std::nullopt;
}

}  // namespace

bool arj_header_at(const SectorStore& file, uint64_t at) {
  const auto main = header_at(file, at);
  return main && main->size > 0 && main->type == MAIN_HEADER_TYPE;
}

bool arj_header(const ContainerProbe& probe) { return arj_header_at(*probe.file, 0); }

bool arj_volume(const ContainerProbe& probe) {
  const auto main = header_at(*probe.file, 0);
  if (!main || main->type != MAIN_HEADER_TYPE) return false;
  if (main->flags & VOLUME_FLAG) return true;
  const auto first = next_header(*probe.file, 0, main->size);
  const auto file = first ? header_at(*probe.file, *first) : std::nullopt;
  return file && file->size > 0 && (file->flags & EXTFILE_FLAG);
}

ContainerContent open_arj(const ContainerSource& source) { return open_with_helper(source, ARJ_READING); }

}  // namespace rs
