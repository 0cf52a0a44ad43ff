#include "host/signal_free_thread.h"

#include <pthread.h>
#include <signal.h>

namespace rs {

// The thread is made with every catchable signal held, as it inherits the
// mask of the thread that makes it, so there is no moment it could take one.
std::thread signal_free_thread(std::function<void()> work) {
  sigset_t all;
  sigfillset(&all);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigdelset(&all, fault);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread made(std::move(work));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return made;
}

}  // namespace rs
