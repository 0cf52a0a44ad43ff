#pragma once

#include "host/containers/container_format.h"

namespace rs {

// A self-extracting program: a DOS program (no Windows or OS/2 one) whose
// file goes on past the program its header describes, with a ZIP, LHA, ARJ
// or ARC archive there. Only two places are looked at, so that ordinary
// programs cost next to nothing: where the program's own size ends, and, for
// a ZIP, the file's last 22 bytes (its end record without a comment). The
// program itself is checked as a program all the same.
bool self_extractor(const ContainerProbe& probe);

// The archive behind the program, read as that format is.
ContainerContent open_self_extractor(const ContainerSource& source);

}  // namespace rs
