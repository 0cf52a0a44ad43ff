#pragma once

#include "platform/dos_types.h"

namespace rs {

// Today's date from the host clock, as DOS gives it (INT 21h AH=2Ah).
DosDate host_date();

// The host's local time now in DOS's packed forms.
uint16_t host_dos_time();
uint16_t host_dos_date();

}  // namespace rs
