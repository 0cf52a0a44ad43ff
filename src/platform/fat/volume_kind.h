#pragma once

#include <cstdint>
#include <string>

#include "platform/storage/sector_store.h"

namespace rs {

struct VolumeKind {
  // Words for a message: "a FAT16 file system", "an NTFS file system", "an
  // exFAT file system", "an ISO 9660 file system", "Linux swap space",
  // "nothing but zeros", ... or "no file system the program knows".
  std::string words;
  bool fat = false;
  bool known = false;  // a FAT file system or another one told by its signature
};

// What the file system at `offset` of a disk is. Only a FAT file system
// that fits in `room` bytes is named as one.
VolumeKind volume_kind(const SectorStore& disk, uint64_t offset, uint64_t room);

}  // namespace rs
