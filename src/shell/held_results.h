#pragma once

namespace rs {

// The end of a turn whose scan window showed result lines. A person at a
// terminal gets the window held with its results until a key: PgUp, PgDn,
// the arrows, Home and End scroll through every result line of the turn the
// window kept, any other key closes it. A scripted run goes on at once, and
// the screen is only told to the keyboard's on_held.
void hold_results();

}  // namespace rs
