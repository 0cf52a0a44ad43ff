#pragma once

namespace rs {

// The counts of the turn and, when something was found, the list of the
// viruses found; a key closes them.
void show_summary();

}  // namespace rs
