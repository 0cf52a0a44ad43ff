#include "disk/critical_error.h"

#include "disk/disk_state.h"
#include "platform/pc.h"

namespace rs {

void install_critical_error_handler() {
  pc().dos.set_critical_error_handler([](uint8_t code) { critical_error_handler(code); });
}

// Records the error and lets DOS answer "ignore": the failing call returns to
// its caller, which looks at the code.
void critical_error_handler(uint16_t di) { disk_state().critical_error_code = static_cast<int16_t>(di & 0xFF); }

}  // namespace rs
