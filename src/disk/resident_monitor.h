#pragma once

namespace rs {

void monitor_suspend();
void monitor_restore();

}  // namespace rs
