#pragma once

#include <ctime>

#include "platform/fat/fat_entry.h"

namespace rs {

// A Unix time as the packed DOS date and time of the local clock, as a file
// made then on DOS would carry it: 1980-01-01 before 1980, 2107 at the most.
FatStamp dos_stamp_of(time_t seconds);

}  // namespace rs
