#pragma once

#include <functional>
#include <thread>

namespace rs {

// A thread that takes no catchable signal: a signal sent to the program goes
// to its main thread, which holds them while a file is being replaced (a
// signal taken by another thread then would end the program with the
// replacement's temporary file left behind). The faults an instruction
// raises stay with the thread that raises them.
std::thread signal_free_thread(std::function<void()> work);

}  // namespace rs
