#include "host/folder/dos_attrib.h"

#include <algorithm>

namespace rs {

namespace {

constexpr uint32_t VALID_ATTRIB = 0x01;
constexpr uint32_t VALID_CREATE_TIME = 0x10;
constexpr uint16_t CURRENT_VERSION = 5;

// Where a version's fields lie after the aligned start of its record.
struct RecordLayout {
  uint16_t version;
  bool has_valid_flags;
  size_t attributes_at;
  size_t create_time_at;
};

constexpr RecordLayout RECORD_LAYOUTS[] = {
    {1, false, 0, 24},  // attrib, ea_size, size, alloc_size, create_time, change_time
    {2, false, 4, 28},  // flags, attrib, ea_size, size, alloc_size, create_time, ...
    {3, true, 4, 28},   // valid_flags, attrib, ea_size, size, alloc_size, create_time, change_time
    {4, true, 4, 16},   // valid_flags, attrib, itime, create_time
    {5, true, 4, 8},    // valid_flags, attrib, create_time
};

uint64_t little_endian(std::span<const uint8_t> bytes, size_t at, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
  return value;
}

void put_little_endian(std::vector<uint8_t>& bytes, uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

int hex_digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<DosAttribValue> parse_text(std::span<const uint8_t> text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  uint32_t value = 0;
  size_t digits = 0;
  for (size_t i = 2; i < text.size() && hex_digit(text[i]) >= 0 && digits < 8; ++i, ++digits) {
    value = value << 4 | static_cast<uint32_t>(hex_digit(text[i]));
  }
  if (digits == 0) return std::nullopt;
  return DosAttribValue{value, std::nullopt};
}

size_t aligned(size_t offset, size_t to) { return (offset + to - 1) / to * to; }

}  // namespace

std::optional<DosAttribValue> dos_attrib_parse(std::span<const uint8_t> value) {
  // Both forms begin with the attributes as hex text ending in a zero; the
  // binary record follows it (with an empty text from version 4 on).
  const auto zero = std::find(value.begin(), value.end(), 0);
  const size_t text_end = static_cast<size_t>(zero - value.begin());
  if (zero == value.end() || text_end + 1 == value.size()) return parse_text(value.first(text_end));

  const size_t version_at = aligned(text_end + 1, 2);
  if (version_at + 4 > value.size()) return std::nullopt;
  const auto version = static_cast<uint16_t>(little_endian(value, version_at, 2));
  if (little_endian(value, version_at + 2, 2) != version) return std::nullopt;
  const size_t record = aligned(version_at + 4, 4);
  const auto* layout = std::find_if(std::begin(RECORD_LAYOUTS), std::end(RECORD_LAYOUTS),
                                    [&](const RecordLayout& l) { return l.version == version; });
  if (layout == std::end(RECORD_LAYOUTS) || record + layout->create_time_at + 8 > value.size()) {
    return std::nullopt;
  }
  const uint32_t valid =
      layout->has_valid_flags ? static_cast<uint32_t>(little_endian(value, record, 4)) : VALID_ATTRIB;
  if (!(valid & VALID_ATTRIB)) return std::nullopt;
  DosAttribValue result{static_cast<uint32_t>(little_endian(value, record + layout->attributes_at, 4)),
                        std::nullopt};
  const uint64_t create_time = little_endian(value, record + layout->create_time_at, 8);
  if ((!layout->has_valid_flags || (valid & VALID_CREATE_TIME)) && create_time != 0) {
    result.create_time = create_time;
  }
  return result;
}

std::vector<uint8_t> dos_attrib_encode(const DosAttribValue& value) {
  std::vector<uint8_t> bytes = {0, 0};  // the empty hex text and its alignment byte
  put_little_endian(bytes, CURRENT_VERSION, 2);
  put_little_endian(bytes, CURRENT_VERSION, 2);
  put_little_endian(bytes, 0, 2);
  put_little_endian(bytes, VALID_ATTRIB | (value.create_time ? VALID_CREATE_TIME : 0), 4);
  put_little_endian(bytes, value.attributes, 4);
  put_little_endian(bytes, value.create_time.value_or(0), 8);
  return bytes;
}

}  // namespace rs
