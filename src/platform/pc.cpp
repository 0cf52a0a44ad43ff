#include "platform/pc.h"

#include <cstdlib>

namespace rs {

namespace {
Pc* current_pc = nullptr;
}

Pc& pc() {
  if (!current_pc) std::abort();
  return *current_pc;
}

void set_pc(Pc* machine) { current_pc = machine; }

}  // namespace rs
