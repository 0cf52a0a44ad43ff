#pragma once

#include <cstdint>

#include "host/containers/container_format.h"

namespace rs {

// An ARJ archive's main header: its mark 60h EAh, a header size ARJ
// allows, and the type of a main header.
bool arj_header(const ContainerProbe& probe);
// The same at `at` in a file (an archive behind a program's stub).
bool arj_header_at(const SectorStore& file, uint64_t at);

// One volume of a multi-volume set: a main header that says a volume
// follows, or a first file that goes on from the volume before.
bool arj_volume(const ContainerProbe& probe);

// ARJ, methods 0 to 4, read by Debian's arj as a helper: methods 1 to 3 are
// a Huffman scheme of ARJ's own that no library decodes, and arj is ARJ's
// own maintained program.
ContainerContent open_arj(const ContainerSource& source);

}  // namespace rs
