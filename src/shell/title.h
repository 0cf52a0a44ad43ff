#pragma once

namespace rs {

inline constexpr int TITLE_BUFFER_BYTES = 1278;

// Shows the title picture from TARNOLD.ILG and waits for a key, leaving its
// window open; ends the run with status 1 when the file is missing or unusable.
void show_title_screen();

}  // namespace rs
