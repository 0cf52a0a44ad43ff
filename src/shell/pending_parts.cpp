// Stand-ins for routines of other subsystems that are not in this tree yet,
// so that the program links. Each does nothing; each goes when the real one
// arrives.
#include "memscan/memory_scan.h"

namespace rs {

void memory_scan() {}

}  // namespace rs
