#pragma once

#include "host/containers/container_format.h"

namespace rs {

// The formats of the BBS years that no Debian library reads and unar (with
// lsar, the one maintained reader of them all) does: ZOO, the Squeeze files
// of SQ, CP/M's LBR libraries, and PAK's crushed and distilled members. unar
// runs as a helper, told not to open archives inside archives (the walk does
// that itself).

// ZOO: "ZOO" and the ZOO tag at 20.
bool zoo_header(const ContainerProbe& probe);
// Squeeze: 76h FFh, a checksum, a file name ended by a zero, and a tree of
// at most 257 nodes.
bool squeeze_header(const ContainerProbe& probe);
// LBR: a directory's own entry first (active, a blank name, from sector 0,
// at least one sector long, no longer than the file), the other entries of
// the first sector active, deleted or unused.
bool lbr_header(const ContainerProbe& probe);

ContainerContent open_zoo(const ContainerSource& source);
ContainerContent open_squeeze(const ContainerSource& source);
ContainerContent open_lbr(const ContainerSource& source);
ContainerContent open_pak(const ContainerSource& source);

}  // namespace rs
