#include "host/images/decoders/vhdx_log.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "host/images/decoders/content_marks.h"

namespace rs {

namespace {

constexpr uint64_t HEADER_AT[] = {64 * 1024, 128 * 1024};
constexpr size_t HEADER_BYTES = 4096;
constexpr size_t LOG_SECTOR = 4096;
constexpr uint64_t MEGABYTE = 1024 * 1024;
constexpr size_t LOG_PIECE = 64 * 1024;

constexpr size_t CHECKSUM_AT = 4;
constexpr size_t SEQUENCE_AT = 8;
constexpr size_t LOG_IDENTIFIER_AT = 48;
constexpr size_t LOG_LENGTH_AT = 68;
constexpr size_t LOG_OFFSET_AT = 72;
constexpr size_t ENTRY_LENGTH_AT = 8;
constexpr size_t ENTRY_IDENTIFIER_AT = 32;
constexpr size_t IDENTIFIER_BYTES = 16;

constexpr std::array<uint32_t, 256> CRC32C_TABLE = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ ((c & 1) ? 0x82F63B78U : 0);
    table[i] = c;
  }
  return table;
}();

using Header = std::array<uint8_t, HEADER_BYTES>;

bool whole(const Header& header) {
  if (!std::equal(header.begin(), header.begin() + 4, "head")) return false;
  Header zeroed = header;
  std::fill_n(zeroed.begin() + CHECKSUM_AT, 4, 0);
  return crc32c(zeroed) == le32(&header[CHECKSUM_AT]);
}

std::optional<Header> current_header(const SectorStore& file) {
  std::optional<Header> current;
  for (const uint64_t at : HEADER_AT) {
    Header header{};
    if (!file.read(at, header) || !whole(header)) continue;
    if (!current || le64(&header[SEQUENCE_AT]) > le64(&(*current)[SEQUENCE_AT])) current = header;
  }
  return current;
}

// Whether the log entry at `at` of the log is whole: its checksum (over the
// entry's length, the checksum taken as zero) holds. One that runs past the
// log's end, to go on at its start, is taken as whole unread.
std::optional<bool> entry_whole(const SectorStore& file, uint64_t log_offset, uint64_t log_length, uint64_t at,
                                uint32_t entry_length) {
  if (entry_length < LOG_SECTOR || entry_length % LOG_SECTOR != 0 || entry_length > log_length) return false;
  if (entry_length > log_length - at) return true;
  std::vector<uint8_t> entry(entry_length);
  if (!file.read(log_offset + at, entry)) return std::nullopt;
  const uint32_t checksum = le32(&entry[CHECKSUM_AT]);
  std::fill_n(entry.begin() + CHECKSUM_AT, 4, 0);
  return crc32c(entry) == checksum;
}

}  // namespace

uint32_t crc32c(std::span<const uint8_t> bytes) {
  uint32_t c = 0xFFFFFFFF;
  for (const uint8_t b : bytes) c = CRC32C_TABLE[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFF;
}

bool vhdx_closed_cleanly(const SectorStore& file, std::string& error) {
  const std::optional<Header> header = current_header(file);
  if (!header) {
    error = "a damaged image: neither of its headers is whole";
    return false;
  }
  const auto identifier = std::span(*header).subspan(LOG_IDENTIFIER_AT, IDENTIFIER_BYTES);
  if (std::all_of(identifier.begin(), identifier.end(), [](uint8_t b) { return b == 0; })) return true;
  const uint64_t offset = le64(&(*header)[LOG_OFFSET_AT]);
  const uint64_t length = le32(&(*header)[LOG_LENGTH_AT]);
  if (offset < MEGABYTE || offset % MEGABYTE != 0 || length % MEGABYTE != 0 || offset > file.size() ||
      length > file.size() - offset) {
    error = "a damaged image: its log lies outside it";
    return false;
  }
  std::vector<uint8_t> piece(LOG_PIECE);
  for (uint64_t done = 0; done < length; done += LOG_PIECE) {
    const auto part = std::span(piece).first(static_cast<size_t>(std::min<uint64_t>(LOG_PIECE, length - done)));
    if (!file.read(offset + done, part)) {
      error = "a damaged image: its log cannot be read";
      return false;
    }
    for (size_t at = 0; at + LOG_SECTOR <= part.size(); at += LOG_SECTOR) {
      const auto entry = part.subspan(at, LOG_SECTOR);
      if (!std::equal(entry.begin(), entry.begin() + 4, "loge") ||
          !std::equal(identifier.begin(), identifier.end(), entry.begin() + ENTRY_IDENTIFIER_AT)) {
        continue;
      }
      const std::optional<bool> whole = entry_whole(file, offset, length, done + at, le32(&entry[ENTRY_LENGTH_AT]));
      if (!whole) {
        error = "a damaged image: its log cannot be read";
        return false;
      }
      if (*whole) {
        error = "it was not closed cleanly: its log holds changes not yet written into the image";
        return false;
      }
    }
  }
  return true;
}

}  // namespace rs
