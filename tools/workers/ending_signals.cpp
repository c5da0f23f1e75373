#include "ending_signals.h"

#include <initializer_list>

namespace mxd {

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
  sigprocmask(SIG_UNBLOCK, &ending_signals(), nullptr);
}

EndingSignalsHeld::EndingSignalsHeld() { sigprocmask(SIG_BLOCK, &ending_signals(), &before_); }

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace mxd
