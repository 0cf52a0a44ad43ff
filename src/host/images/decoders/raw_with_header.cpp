#include "host/images/decoders/raw_with_header.h"

#include <array>
#include <optional>
#include <string_view>

#include "host/images/decoders/content_marks.h"

namespace rs {

namespace {

struct DiskDupeHeader {
  std::string_view lead;  // what the file starts with
  uint64_t bytes;         // where the sectors start
};

constexpr std::array<DiskDupeHeader, 2> DISKDUPE_HEADERS = {{
    {"MSD Image Version 1 ", 0x500},                                                  // version 5
    {std::string_view("IM\0\0\0\0\0\0\0\0\x04\0\0\0\0\0\0\0\0\0", 20), 0x2400},  // version 7
}};

// A boot sector starts with a jump over its parameters.
bool jump_at(const SectorStore& file, uint64_t offset) {
  std::array<uint8_t, 3> jump{};
  return file.read(offset, jump) && (jump[0] == 0xE9 || (jump[0] == 0xEB && jump[2] == 0x90));
}

std::optional<uint64_t> diskdupe_start(const SectorStore& file) {
  for (const DiskDupeHeader& header : DISKDUPE_HEADERS) {
    if (holds_at(file, 0, header.lead) && jump_at(file, header.bytes)) return header.bytes;
  }
  return std::nullopt;
}

constexpr uint64_t DISKCOPY_HEADER_BYTES = 84;
constexpr uint8_t DISKCOPY_LONGEST_NAME = 63;

struct DiskCopyFormat {
  uint8_t code;  // the disk format byte at 50h
  uint32_t bytes;
};

constexpr std::array<DiskCopyFormat, 2> DISKCOPY_PC_FORMATS = {{
    {2, 737280},   // 720K, MFM
    {3, 1474560},  // 1.44M, MFM
}};

std::optional<uint32_t> diskcopy_bytes(const SectorStore& file) {
  std::array<uint8_t, DISKCOPY_HEADER_BYTES> header{};
  if (!file.read(0, header) || header[0] > DISKCOPY_LONGEST_NAME || header[0x52] != 0x01 || header[0x53] != 0x00) {
    return std::nullopt;
  }
  const uint32_t data = be32(&header[0x40]);
  const uint32_t tags = be32(&header[0x44]);
  for (const DiskCopyFormat& format : DISKCOPY_PC_FORMATS) {
    if (header[0x50] == format.code && data == format.bytes &&
        DISKCOPY_HEADER_BYTES + data + uint64_t{tags} <= file.size()) {
      return data;
    }
  }
  return std::nullopt;
}

}  // namespace

bool diskdupe_recognised(const SectorStore& file) { return diskdupe_start(file).has_value(); }

std::shared_ptr<SectorStore> open_diskdupe_image(const std::shared_ptr<SectorStore>& source,
                                                 std::string& error) {
  const auto start = diskdupe_start(*source);
  if (!start) {
    error = "no DiskDupe header, or no boot sector after it";
    return nullptr;
  }
  return std::make_shared<StoreWindow>(source, *start, source->size() - *start);
}

bool diskcopy_recognised(const SectorStore& file) { return diskcopy_bytes(file).has_value(); }

std::shared_ptr<SectorStore> open_diskcopy_image(const std::shared_ptr<SectorStore>& source,
                                                 std::string& error) {
  const auto bytes = diskcopy_bytes(*source);
  if (!bytes) {
    error = "no DiskCopy 4.2 header of a 720K or 1.44M PC floppy";
    return nullptr;
  }
  return std::make_shared<StoreWindow>(source, DISKCOPY_HEADER_BYTES, *bytes);
}

}  // namespace rs
