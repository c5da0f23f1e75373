// The temporary files of this process, removed when a signal ends it: the
// handler removes the ones this process made (a forked worker never
// removes its parent's), then dies of the same signal, so the exit status
// still says what ended it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

#include "ending_signals.h"

namespace mxd {

// Installs the removing handler for every ending signal that is not
// ignored (a job started in the background keeps ignoring SIGINT).
void remove_temporary_files_on_signals();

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

}  // namespace mxd
