/*
 * Lets a process note a signal that would end it, so that it can wind down in order first.
 * note_ending_signals() comes before the rest of that path: it makes a pipe, then installs a
 * handler that stores the signal's number and writes a byte to wake a poll. The other functions
 * reset or block the same set of signals.
 */
#include "ending_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

namespace mxd {
namespace {

int self_pipe[2] = {-1, -1};
volatile sig_atomic_t ending_signal = 0;

void note_signal(int signal_number) {
  if (ending_signal == 0) ending_signal = signal_number;
  // The handler may interrupt code that is about to read errno, and write can change it.
  const int saved = errno;
  const char byte = 1;
  if (::write(self_pipe[1], &byte, 1) < 0) {
    // Full: the loop wakes for the bytes already there.
  }
  errno = saved;
}

}  // namespace

void note_ending_signals() {
  // Non-blocking, so that a full pipe cannot hang the handler and an empty one ends the drain
  // loop.
  if (::pipe2(self_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error(std::strerror(errno));
  handle_ending_signals(note_signal);
}

int noted_ending_signal() { return ending_signal; }
int ending_signal_wake_fd() { return self_pipe[0]; }
int ending_signal_note_fd() { return self_pipe[1]; }

void drain_ending_signal_wake() {
  char drain[64];
  while (::read(self_pipe[0], drain, sizeof drain) > 0) {
  }
}

void raise_noted_ending_signal() {
  if (ending_signal == 0) return;
  signal(ending_signal, SIG_DFL);
  raise(ending_signal);
}

const sigset_t& ending_signals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int n : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGXCPU}) sigaddset(&s, n);
    return s;
  }();
  return set;
}

void handle_ending_signals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = ending_signals();
  for (int n = 1; n < NSIG; ++n) {
    if (sigismember(&ending_signals(), n) != 1) continue;
    struct sigaction before {};
    if (sigaction(n, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(n, &action, nullptr);
  }
}

void default_ending_signals() {
  for (int n = 1; n < NSIG; ++n) {
    struct sigaction before {};
    if (sigismember(&ending_signals(), n) == 1 && sigaction(n, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
      signal(n, SIG_DFL);
  }
  // A blocked mask is inherited through fork and exec, so it is cleared here.
  sigprocmask(SIG_UNBLOCK, &ending_signals(), nullptr);
}

EndingSignalsHeld::EndingSignalsHeld() { sigprocmask(SIG_BLOCK, &ending_signals(), &before_); }

// Restoring the earlier mask, not unblocking, lets holds nest.
EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace mxd
