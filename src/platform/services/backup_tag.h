#pragma once

#include <string_view>

namespace rs {

// A folder of copies that --backup keeps holds this file, whose first line
// is this one (a file any program can check, in the manner of CACHEDIR.TAG).
// Whatever lies below such a folder is scanned and never repaired, so that
// no run rewrites the originals it was asked to keep.
inline constexpr std::string_view BACKUP_TAG_NAME = "RSBACKUP.TAG";
inline constexpr std::string_view BACKUP_TAG_LINE = "Signature: retroscan folder of originals kept before repairs";

}  // namespace rs
