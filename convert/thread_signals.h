// Signals are the main thread's business: the ones that end the program, and
// the removal of its temporary files that they bring, must never run on a
// helper thread in the middle of its work. A thread inherits the signal mask
// of the one that starts it, so a helper thread is started inside this scope.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace mxd {

// Blocks every asynchronous signal in this thread for as long as it lives
// (the synchronous faults stay deliverable), then puts the mask back.
class AsynchronousSignalsBlocked {
 public:
  AsynchronousSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&all, synchronous);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~AsynchronousSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  AsynchronousSignalsBlocked(const AsynchronousSignalsBlocked&) = delete;
  AsynchronousSignalsBlocked& operator=(const AsynchronousSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

}  // namespace mxd
