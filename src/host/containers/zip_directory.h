#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/containers/container_format.h"
#include "host/containers/expansion_budget.h"
#include "platform/storage/sector_store.h"

namespace rs {

// A member of a ZIP as its central directory lists it.
struct ZipMember {
  std::string name;
  uint64_t header_offset = 0;  // of its local header
  uint32_t size = 0;
  uint16_t time = 0;  // DOS packed time and date
  uint16_t date = 0;
  uint8_t attributes = 0;  // DOS bits, from a system that keeps them
  bool directory = false;
  bool encrypted = false;
  uint16_t method = 0;  // how it is packed
  uint16_t flags = 0;   // the general purpose bits
  uint32_t crc = 0;
  uint32_t packed_size = 0;
};

// What the end of a ZIP says of its central directory.
struct ZipDirectory {
  std::optional<std::vector<ZipMember>> members;  // where the file ends in a plain one
  bool volume_part = false;  // the end record of one part of a multi-volume set
};

// The members a ZIP's central directory lists, when the file ends in a plain
// one (no ZIP64, one disk, the directory where the end record says); nothing
// otherwise, and the archive is then read front to back. Offsets count from
// the archive's first byte, wherever a program in front of it puts it.
ZipDirectory read_zip_directory(const SectorStore& file);

// Whether the file's last bytes are a ZIP's end record without a comment:
// one read of them, for a quick look at a program with a ZIP behind it.
bool ends_in_zip_end_record(const SectorStore& file);

// A ZIP from its central directory: members are listed from it at once, and
// a member's bytes are expanded (through libarchive from its local header,
// or, for PKZIP 1.x's Shrink, Reduce and Implode, by the decoders here) only
// when it is read, as far as it is read; a member of a method neither reads
// is listed and says so when opened; a member is expanded into
// memory, and on into an unnamed temporary file past 64 MiB, as a container
// inside it is. What a member is expanded to counts against the budget (a
// shared pointer owns it) as it is expanded: up to the most a file the walk
// loads may be, it is only looked at; beyond, it is a container's. So a
// member too large to load costs only what its first bytes cost, and hides
// nothing after it. Nothing is read past the sizes the directory gives.
OpenedContainer read_zip(std::shared_ptr<SectorStore> file, const std::vector<ZipMember>& members,
                         ExpansionBudget& budget);

// What a part of a multi-volume ZIP is called where it is not read.
inline constexpr std::string_view ZIP_VOLUME_FORMAT = "a part of a multi-volume ZIP";

// A ZIP from its central directory where it ends in a plain one, else read
// front to back as any archive is; one part of a multi-volume set is not
// read.
ContainerContent open_zip(const ContainerSource& source);


}  // namespace rs
