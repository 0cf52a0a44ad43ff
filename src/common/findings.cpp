#include "common/findings.h"

#include "common/part_state.h"

namespace rs {

Findings& findings() {
  static Findings nobody;
  if (!PartState<FindingsState>::exists()) return nobody;
  Findings* listener = PartState<FindingsState>::current().listener;
  return listener ? *listener : nobody;
}

}  // namespace rs
