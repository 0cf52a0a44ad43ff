#pragma once

#include <cstdint>

namespace rs {

void install_critical_error_handler();
void critical_error_handler(uint16_t di);

}  // namespace rs
