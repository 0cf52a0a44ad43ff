#pragma once

#include <vector>

#include "host/containers/container_format.h"

namespace rs {

// Which members of a RAR archive (RAR 1.5 to 4), in the order of their
// headers, are packed by the methods of RAR 1.5 to 2.x: libarchive decodes
// only those of RAR 2.9 on (and stored members of any version).
std::vector<bool> rar_old_methods(const SectorStore& file);

// A RAR archive through libarchive, its members of the older methods listed
// and told as packed by a method that is not read.
ContainerContent open_rar(const ContainerSource& source);

}  // namespace rs
