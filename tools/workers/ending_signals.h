// The signals that end a long run from outside or by a limit, as every
// process of a batch handles them.
#pragma once

#include <signal.h>

namespace mxd {

// SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ and SIGXCPU.
const sigset_t& ending_signals();

// Installs `handler` for every ending signal that is not ignored (a job
// started in the background keeps ignoring SIGINT), with every ending
// signal held while it runs.
void handle_ending_signals(void (*handler)(int));

// Back to the default action for those that are not ignored, and none held:
// what a process the batch starts begins with.
void default_ending_signals();

// Holds the ending signals off while it lives (across a rename, which must
// not be cut between its files).
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace mxd
