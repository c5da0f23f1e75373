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

// A run that stops its workers and ends in order when a signal comes: the
// handler notes the first signal and writes a byte to a pipe, whose read
// end a loop polls. Throws std::runtime_error when the pipe cannot be had.
void note_ending_signals();
// The signal noted; 0 before one comes.
int noted_ending_signal();
// The pipe's two ends (for the processes that must not hold them), -1
// before note_ending_signals; and the read end emptied of what woke it.
int ending_signal_wake_fd();
int ending_signal_note_fd();
void drain_ending_signal_wake();
// After the run has ended in order: ends the process with the signal
// noted, its default action restored, so that the exit status says so.
void raise_noted_ending_signal();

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
