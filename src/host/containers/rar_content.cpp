#include "host/containers/rar_content.h"

#include <array>

#include "host/containers/archive_content.h"

namespace rs {

namespace {

constexpr uint64_t FIRST_BLOCK = 7;  // past the mark
constexpr size_t BLOCK_BYTES = 7;
constexpr size_t FILE_FIELDS = 32;  // of a file header, up to its name
constexpr uint8_t FILE_HEADER = 0x74;
constexpr uint8_t END_HEADER = 0x7B;
constexpr uint16_t ADDED_SIZE = 0x8000;
constexpr uint16_t LARGE_SIZES = 0x0100;
constexpr uint8_t FIRST_LIBARCHIVE_VERSION = 29;
constexpr uint8_t STORED = 0x30;

uint32_t dword_at(std::span<const uint8_t> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

std::vector<bool> rar_old_methods(const SectorStore& file) {
  std::vector<bool> old;
  std::array<uint8_t, FILE_FIELDS + 8> h{};
  for (uint64_t at = FIRST_BLOCK; file.contains(at, BLOCK_BYTES);) {
    if (!file.read(at, std::span(h).first(BLOCK_BYTES))) break;
    const uint8_t type = h[2];
    const uint16_t flags = static_cast<uint16_t>(h[3] | (h[4] << 8));
    const uint16_t size = static_cast<uint16_t>(h[5] | (h[6] << 8));
    if (size < BLOCK_BYTES || type == END_HEADER) break;
    uint64_t added = 0;
    if (type == FILE_HEADER) {
      const size_t fields = (flags & LARGE_SIZES) ? FILE_FIELDS + 8 : FILE_FIELDS;
      if (size < fields || !file.contains(at, fields) || !file.read(at, std::span(h).first(fields))) break;
      old.push_back(h[24] < FIRST_LIBARCHIVE_VERSION && h[25] != STORED);
      added = dword_at(h, 7) | ((flags & LARGE_SIZES) ? uint64_t{dword_at(h, FILE_FIELDS)} << 32 : 0);
    } else if (flags & ADDED_SIZE) {
      if (!file.contains(at, BLOCK_BYTES + 4) || !file.read(at, std::span(h).first(BLOCK_BYTES + 4))) break;
      added = dword_at(h, BLOCK_BYTES);
    }
    at += size + added;
  }
  return old;
}

ContainerContent open_rar(const ContainerSource& source) {
  return {read_archive(source, rar_old_methods(*source.file)), DosError::none, {}};
}

}  // namespace rs
