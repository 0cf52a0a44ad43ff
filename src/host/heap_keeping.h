#pragma once

namespace rs {

// Freed memory at the top of the heap goes back to the kernel only past
// 4 MiB: the walk frees and takes again its buffers for every file, and
// memory given back comes back as fresh pages, a page fault each to fill.
void heap_keep_freed();

}  // namespace rs
