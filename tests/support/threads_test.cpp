// A started thread takes no asynchronous signal, so the main thread takes
// them all; the faults a thread causes itself still reach it; the starting
// thread's own mask is as it was.
#include "support/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

namespace {

sigset_t mask_of_this_thread() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

TEST(StartThread, TheThreadBlocksAsynchronousSignalsAndTheCallerKeepsItsMask) {
  const sigset_t before = mask_of_this_thread();
  ASSERT_EQ(sigismember(&before, SIGTERM), 0) << "the test starts with SIGTERM deliverable";
  sigset_t in_thread;
  support::start_thread([&] { in_thread = mask_of_this_thread(); }).join();
  for (int asynchronous : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGCHLD, SIGALRM, SIGUSR1}) {
    SCOPED_TRACE(asynchronous);
    EXPECT_EQ(sigismember(&in_thread, asynchronous), 1);
  }
  for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
    SCOPED_TRACE(synchronous);
    EXPECT_EQ(sigismember(&in_thread, synchronous), 0);
  }
  const sigset_t after = mask_of_this_thread();
  for (int n = 1; n < NSIG; ++n) {
    if (sigismember(&before, n) < 0) continue;  // numbers the system does not use
    SCOPED_TRACE(n);
    EXPECT_EQ(sigismember(&after, n), sigismember(&before, n));
  }
}

}  // namespace
