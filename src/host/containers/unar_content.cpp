#include "host/containers/unar_content.h"

#include <algorithm>

#include "host/containers/helper_content.h"

namespace rs {

namespace {

using Sector = std::array<uint8_t, SECTOR_BYTES>;

constexpr size_t LONGEST_SQUEEZED_NAME = 128;
constexpr uint16_t MOST_SQUEEZE_NODES = 257;
constexpr size_t LBR_ENTRY = 32;
constexpr uint64_t LBR_SECTOR = 128;
constexpr uint8_t LBR_ACTIVE = 0x00;
constexpr uint8_t LBR_DELETED = 0xFE;
constexpr uint8_t LBR_UNUSED = 0xFF;

// unar writes the files below FILES, so that none takes the copy's place.
ContainerContent open_by_unar(const ContainerSource& source, std::string_view format) {
  const HelperReading reading = {
      format, "/usr/bin/unar", {"-q", "-nr", "-D", "-f", "-k", "skip", "-o", "FILES", "ARCHIVE"}, "ARCHIVE", "FILES"};
  return open_with_helper(source, reading);
}

uint16_t word_at(const Sector& s, size_t at) { return static_cast<uint16_t>(s[at] | (s[at + 1] << 8)); }

}  // namespace

bool zoo_header(const ContainerProbe& probe) {
  const Sector& s = probe.first;
  return s[0] == 'Z' && s[1] == 'O' && s[2] == 'O';
}

bool squeeze_header(const ContainerProbe& probe) {
  const Sector& s = probe.first;
  constexpr size_t NAME_AT = 4;
  for (size_t at = NAME_AT; at < NAME_AT + LONGEST_SQUEEZED_NAME; ++at) {
    if (s[at] == 0) return at > NAME_AT && word_at(s, at + 1) <= MOST_SQUEEZE_NODES;
    if (s[at] < ' ' || s[at] >= 0x7F) return false;
  }
  return false;
}

bool lbr_header(const ContainerProbe& probe) {
  const Sector& s = probe.first;
  const uint16_t index = word_at(s, 12);
  const uint16_t sectors = word_at(s, 14);
  if (s[0] != LBR_ACTIVE || index != 0 || sectors == 0 || sectors * LBR_SECTOR > probe.file->size()) return false;
  if (!std::all_of(s.begin() + 1, s.begin() + 12, [](uint8_t b) { return b == ' '; })) return false;
  for (size_t at = LBR_ENTRY; at < s.size() && at < sectors * LBR_SECTOR; at += LBR_ENTRY) {
    if (s[at] != LBR_ACTIVE && s[at] != LBR_DELETED && s[at] != LBR_UNUSED) return false;
  }
  return true;
}

ContainerContent open_zoo(const ContainerSource& source) { return open_by_unar(source, "ZOO"); }
ContainerContent open_squeeze(const ContainerSource& source) { return open_by_unar(source, "Squeeze"); }
ContainerContent open_lbr(const ContainerSource& source) { return open_by_unar(source, "LBR"); }
ContainerContent open_pak(const ContainerSource& source) { return open_by_unar(source, "PAK"); }

}  // namespace rs
