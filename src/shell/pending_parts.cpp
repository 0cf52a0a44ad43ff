// Stand-ins for routines of other subsystems that are not in this tree yet,
// so that the program links. Each does nothing; each goes when the real one
// arrives.
#include "memscan/memory_scan.h"
#include "scan/walk.h"

namespace rs {

void memory_scan() {}
void walk_paths(int, CommandWords&) {}

}  // namespace rs
