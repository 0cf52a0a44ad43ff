#pragma once

#include <cstdint>

#include "host/containers/container_format.h"

namespace rs {

// An ARC (or PKPAK, or PAK) archive's first header: 1Ah, a method ARC,
// PKPAK or PAK has, and a file name of one to twelve characters ended by
// a zero within its 13 bytes.
bool arc_header(const ContainerProbe& probe);
// The same at `at` in a file (an archive behind a program's stub).
bool arc_header_at(const SectorStore& file, uint64_t at);

// ARC and PKPAK (stored, packed, squeezed, crunched, squashed) by Debian's
// nomarch as a helper, which reads squeezed members that unar fails on; an
// archive with a member PAK crushed or distilled by unar, which has those
// methods and nomarch does not.
ContainerContent open_arc(const ContainerSource& source);

}  // namespace rs
