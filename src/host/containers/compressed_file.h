#pragma once

#include "host/containers/container_format.h"

namespace rs {

// A file that the DOS COMPRESS tools made (SZDD or KWAJ), through libmspack,
// as a folder holding the expanded file under its own name: "SETUP.EX_"
// holds "SETUP.EXE", with the letter the header keeps in place of the "_",
// or the name a KWAJ header keeps.
ContainerContent open_szdd(const ContainerSource& source);
ContainerContent open_kwaj(const ContainerSource& source);

}  // namespace rs
