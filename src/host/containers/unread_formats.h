#pragma once

#include "host/containers/container_format.h"

namespace rs {

// Archives of formats that are known but not read (no maintained Debian
// library or program reads them), and parts of multi-volume sets, which
// cannot be read alone: told by their headers, so that the walk says they
// were not examined rather than pass over them as plain files.

// HA: "HA", a count of files, and a first header of version 2 with a method HA has.
bool ha_header(const ContainerProbe& probe);
// Quantum: "DS", version 0.x, a count of files and a table size of 10 to 21.
bool quantum_header(const ContainerProbe& probe);
// RAR 1.5 to 4: a main header that says the archive is one volume of a set.
bool rar4_volume(const ContainerProbe& probe);
// RAR 5: the same, in the main header's archive flags.
bool rar5_volume(const ContainerProbe& probe);

// Nothing read: the list's row names what the file is.
ContainerContent open_not_read(const ContainerSource& source);

}  // namespace rs
