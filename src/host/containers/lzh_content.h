#pragma once

#include "host/containers/container_format.h"

namespace rs {

// An LZH archive (or one behind a self-extracting program's stub) through
// liblhasa: its members listed from their headers at once, each one
// expanded only when it is read, as far as it is read (counted as a ZIP's
// members are). A member of a method
// liblhasa does not know is listed and says so when opened; headers that
// stop before the archive does are damage, and what was listed before stays.
ContainerContent open_lzh(const ContainerSource& source);

}  // namespace rs
