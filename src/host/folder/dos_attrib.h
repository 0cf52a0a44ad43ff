#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rs {

// The extended attribute where Samba keeps a file's DOS attributes.
inline constexpr char DOS_ATTRIB_XATTR[] = "user.DOSATTRIB";
// Room for any value Samba writes there.
inline constexpr size_t DOS_ATTRIB_BYTES = 256;

struct DosAttribValue {
  uint32_t attributes = 0;
  std::optional<uint64_t> create_time;  // Windows file time, when the value carries one
};

// Reads both forms Samba writes: the text "0x22" (with or without its
// terminating zero) and the versioned binary record (versions 1 to 5).
// Nothing when the value is neither or says nothing about the attributes.
std::optional<DosAttribValue> dos_attrib_parse(std::span<const uint8_t> value);

// The binary record Samba writes today (version 5), keeping a create time.
std::vector<uint8_t> dos_attrib_encode(const DosAttribValue& value);

}  // namespace rs
