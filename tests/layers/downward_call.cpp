// A file that calls the ui, as the layers above it may. The test of the walls
// adds it to a copy of the scan's library, which may call it, and to a copy of
// the memory scan's, which stands beside the ui and may not.
#include "ui/screen.h"

void calls_the_ui() { rs::screen_init(); }
