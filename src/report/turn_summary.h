#pragma once

namespace rs {

// Tells the findings' listener the counters and hits of the turn on a drive.
void tell_turn_summary(char drive);

}  // namespace rs
