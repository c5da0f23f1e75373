// The temporary files of this process, removed when a signal ends it: the
// handler removes the ones this process made (a forked worker never
// removes its parent's), then dies of the same signal, so the exit status
// still says what ended it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace mxd {

// SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ and SIGXCPU: what may end a
// long write from outside or by a limit.
const sigset_t& ending_signals();

// Installs the removing handler for every ending signal that is not
// ignored (a job started in the background keeps ignoring SIGINT).
void remove_temporary_files_on_signals();

// Installs `handler` the same way, with every ending signal held while it
// runs.
void handle_ending_signals(void (*handler)(int));

// Records a temporary file of this process, `name` inside the folder open
// as `folder_fd` (AT_FDCWD for a path), which must stay open until the file
// is forgotten: the handler removes it through that descriptor, so a folder
// renamed or swapped for a link meanwhile changes nothing. Returns its slot
// for forget().
int remember_temporary_file(int folder_fd, const std::string& name);
// The file was renamed or removed: the handler leaves it alone.
void forget_temporary_file(int slot);

// The name of the temporary file that process `pid` writes before it
// replaces the file named `name`: hidden, beside it, and saying whose it
// is, so that a batch can remove the one a killed worker left.
std::string temporary_name_for(const std::string& name, pid_t pid);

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
