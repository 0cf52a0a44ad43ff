#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "host/containers/container_format.h"
#include "host/containers/expansion_budget.h"
#include "platform/storage/sector_store.h"

namespace rs {

// Whether the file's last bytes are a ZIP's end record without a comment:
// one read of them, for a quick look at a program with a ZIP behind it.
bool ends_in_zip_end_record(const SectorStore& file);

// What a part of a multi-volume ZIP is called where it is not read.
inline constexpr std::string_view ZIP_VOLUME_FORMAT = "a part of a multi-volume ZIP";

// A ZIP from its central directory, where the file ends in a plain one or
// in ZIP64's (one disk, the directory where the end record says; offsets
// count from the archive's first byte, wherever a program in front of it
// puts it), else read front to back as any archive is; one part of a
// multi-volume set is not read. The directory is read a block at a time,
// its members listed at once, and each member is read again from its entry
// in the directory when it is opened: a ZIP of a million members takes the
// memory of a few thousand. A member's bytes are expanded (through
// libarchive from its local header, or, for PKZIP 1.x's Shrink, Reduce and
// Implode, by the decoders here) only when it is read, as far as it is
// read; a member of a method neither reads is listed and says so when
// opened; a member is expanded into a spool, as a container inside it is.
// What a member is expanded to counts against the budget (a shared pointer
// owns it) as it is expanded: up to the most a file the walk loads may be,
// it is only looked at; beyond, it is a container's. So a member too large
// to load costs only what its first bytes cost, and hides nothing after it.
// Nothing is read past the sizes the directory gives; a member of 4 GiB or
// more is listed and not read, as DOS holds no such file.
ContainerContent open_zip(const ContainerSource& source);


}  // namespace rs
