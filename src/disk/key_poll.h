#pragma once

#include <cstdint>

namespace rs {

// A key waiting at the keyboard, taken (Ctrl-C is left for DOS), or 0.
uint16_t key_poll();

}  // namespace rs
