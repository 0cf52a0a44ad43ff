#include "scan/repair/repair_routines.h"

namespace rs {

// Viruses that are found but whose hosts cannot be rebuilt.
uint16_t R13() { return 0; }

}  // namespace rs
