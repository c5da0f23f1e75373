/*
 * Starts helper threads under a restricted signal mask and counts the processors the process may
 * use.
 */
#include "support/threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <utility>

namespace support {
namespace {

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

}  // namespace

std::thread start_thread(std::function<void()> run) {
  const AsynchronousSignalsBlocked blocked;
  // The thread is made before `blocked` is destroyed, so it inherits the blocked mask; the
  // destructor restores the caller's even on a throw.
  return std::thread(std::move(run));
}

unsigned available_processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
  // Reached when the affinity cannot be read; hardware_concurrency may return 0, hence the floor
  // of one.
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace support
