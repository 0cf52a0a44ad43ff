#pragma once

#include <memory>

#include "host/read_ahead.h"

namespace rs {

// Reading ahead through io_uring; nothing where the kernel does not give a
// ring with the operations needed (an old kernel, a sandbox that forbids it).
std::unique_ptr<ReadAhead> make_ring_read_ahead();
// Reading ahead with a small pool of reader threads.
std::unique_ptr<ReadAhead> make_thread_read_ahead();

}  // namespace rs
