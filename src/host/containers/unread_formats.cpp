#include "host/containers/unread_formats.h"

#include <optional>

namespace rs {

namespace {

using Sector = std::array<uint8_t, SECTOR_BYTES>;

constexpr uint8_t RAR4_MAIN_HEADER = 0x73;
constexpr uint16_t RAR_VOLUME_FLAG = 0x0001;
constexpr size_t RAR4_MAIN_AT = 7;
constexpr size_t RAR5_MAIN_AT = 8;
constexpr uint64_t RAR5_MAIN_HEADER = 1;
constexpr uint64_t RAR5_EXTRA_AREA = 0x0001;
constexpr uint64_t RAR5_DATA_AREA = 0x0002;

// A RAR 5 variable-length number at `at` in the first sector, moving `at`
// past it.
std::optional<uint64_t> vint(const Sector& s, size_t& at) {
  uint64_t value = 0;
  for (int shift = 0; shift < 64 && at < s.size(); shift += 7) {
    const uint8_t b = s[at++];
    value |= uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) return value;
  }
  return std::nullopt;
}

}  // namespace

bool ha_header(const ContainerProbe& probe) {
  const Sector& s = probe.first;
  const uint16_t files = static_cast<uint16_t>(s[2] | (s[3] << 8));
  const uint8_t version = s[4] >> 4;
  const uint8_t method = s[4] & 0x0F;
  return files > 0 && version == 2 && (method <= 2 || method >= 14);
}

bool quantum_header(const ContainerProbe& probe) {
  const Sector& s = probe.first;
  const uint16_t files = static_cast<uint16_t>(s[4] | (s[5] << 8));
  return s[3] > 0 && files > 0 && s[6] >= 10 && s[6] <= 21;
}

bool rar4_volume(const ContainerProbe& probe) {
  const Sector& s = probe.first;
  const uint16_t flags = static_cast<uint16_t>(s[RAR4_MAIN_AT + 3] | (s[RAR4_MAIN_AT + 4] << 8));
  return s[RAR4_MAIN_AT + 2] == RAR4_MAIN_HEADER && (flags & RAR_VOLUME_FLAG);
}

bool rar5_volume(const ContainerProbe& probe) {
  size_t at = RAR5_MAIN_AT + 4;  // past the header's CRC
  const auto size = vint(probe.first, at);
  const auto type = vint(probe.first, at);
  const auto flags = vint(probe.first, at);
  if (!size || !type || !flags || *type != RAR5_MAIN_HEADER) return false;
  if ((*flags & RAR5_EXTRA_AREA) && !vint(probe.first, at)) return false;
  if ((*flags & RAR5_DATA_AREA) && !vint(probe.first, at)) return false;
  const auto archive_flags = vint(probe.first, at);
  return archive_flags && (*archive_flags & RAR_VOLUME_FLAG);
}

ContainerContent open_not_read(const ContainerSource&) {
  ContainerContent content;
  content.opened.read = ContainerRead::unsupported_format;
  return content;
}

}  // namespace rs
