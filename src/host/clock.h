#pragma once

#include "platform/dos_types.h"

namespace rs {

// Today's date and the time now from the host clock, as DOS gives them
// (INT 21h AH=2Ah and AH=2Ch).
DosDate host_date();
DosTime host_time();

}  // namespace rs
