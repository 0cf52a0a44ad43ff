#pragma once

#include <cstddef>
#include <string>

#include "platform/fat/fat_volume.h"

namespace rs {

// The long name that the long-name entries in front of entry `index` of a
// directory give it (VFAT: pieces of 13 UTF-16 characters, the last piece
// first, each with the checksum of the entry's 8.3 name), as UTF-8. Empty
// where the entry has none, or where the pieces in front of it do not make
// one whole name for it: a piece missing or out of order, a checksum of
// another name, a deleted piece.
std::string fat_long_name(const FatDirectory& directory, size_t index);

// The name a person gave entry `index`, as UTF-8: its long name, or else its
// 8.3 name from code page 437, its base and its extension in lower case
// where the entry marks them so (as Windows keeps "readme.txt" without a
// long name).
std::string fat_own_name(const FatDirectory& directory, size_t index);

}  // namespace rs
