/*
 * Names the file system at a place on a disk by trying three kinds of evidence in turn: a boot
 * sector that read_fat_layout accepts, then signature bytes at fixed places, then a first sector
 * of zeros. The first match ends the search, and a disk that cannot be read ends as unknown.
 */
#include "platform/fat/volume_kind.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/fat/fat_layout.h"

namespace rs {

namespace {

// A file system known by bytes it keeps at a place of its own.
struct Signature {
  uint64_t at;  // from the start of the file system
  std::string_view bytes;
  const char* kind;
};

constexpr std::array<Signature, 8> SIGNATURES = {{
    {3, "NTFS    ", "an NTFS file system"},
    {3, "EXFAT   ", "an exFAT file system"},
    {0x8001, "CD001", "an ISO 9660 file system"},
    {0x438, "\x53\xEF", "an ext2, ext3 or ext4 file system"},
    {0x2000, "\x49\xE8\x95\xF9", "an HPFS file system"},
    {0xFF6, "SWAPSPACE2", "Linux swap space"},
    {0xFF6, "SWAP-SPACE", "Linux swap space"},
    {0, "XFSB", "an XFS file system"},
}};

// A failed read counts as no match, so the search goes on to the next signature.
bool holds(const SectorStore& disk, uint64_t offset, const Signature& signature) {
  std::vector<uint8_t> found(signature.bytes.size());
  return disk.read(offset + signature.at, found) && std::equal(found.begin(), found.end(), signature.bytes.begin());
}

}  // namespace

VolumeKind volume_kind(const SectorStore& disk, uint64_t offset, uint64_t room) {
  std::array<uint8_t, SECTOR_BYTES> boot{};
  const bool boot_read = disk.read(offset, boot);
  if (boot_read) {
    std::string ignored;
    if (const auto layout = read_fat_layout(boot, room, ignored)) {
      return {std::string("a ") + layout->type_name() + " file system", true, true};
    }
  }
  for (const Signature& signature : SIGNATURES) {
    if (holds(disk, offset, signature)) return {signature.kind, false, true};
  }
  // Without boot_read the array would still hold the zeros it began with, and an unreadable sector
  // would pass for an empty one.
  if (boot_read && std::all_of(boot.begin(), boot.end(), [](uint8_t b) { return b == 0; })) {
    return {"nothing but zeros"};
  }
  return {"no file system the program knows"};
}

}  // namespace rs
