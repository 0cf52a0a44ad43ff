#include "host/signal_free_thread.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace rs::test {
namespace {

// The thread holds every signal that could end the program while the main
// thread holds them for a replacement; the caller's own mask is as before.
TEST(SignalFreeThread, HoldsTheCatchableSignalsAndLeavesTheCallersMask) {
  sigset_t caller_before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &caller_before), 0);
  sigset_t inside;
  sigemptyset(&inside);
  std::thread thread = signal_free_thread([&] { pthread_sigmask(SIG_BLOCK, nullptr, &inside); });
  thread.join();
  for (const int held : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM}) {
    EXPECT_EQ(sigismember(&inside, held), 1) << held;
  }
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) EXPECT_EQ(sigismember(&inside, fault), 0) << fault;
  sigset_t caller_after;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &caller_after), 0);
  for (int number = 1; number < NSIG; ++number) {
    EXPECT_EQ(sigismember(&caller_after, number), sigismember(&caller_before, number)) << number;
  }
}

}  // namespace
}  // namespace rs::test
