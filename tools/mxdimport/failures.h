// How mxdimport says what went wrong: one line on standard error, and why
// an input cannot be read in the system's words (the plug-in only says that
// it could not open the file).
#pragma once

#include <string>
#include <string_view>

namespace mxd {

// The error number that opening `path` for reading gives (EISDIR for a
// folder), or 0 when it opens.
int why_unreadable(const std::string& path);

// The line that says why a read failed: the system's reason when there is
// one, else that the plug-in could not read the file.
std::string read_failure(const std::string& path, int unreadable);

// "mxdimport: " and `what` as one line on standard error, after whatever
// went to standard output; control characters in it shown escaped.
void print_failure(std::string_view what);

// The writers' warnings reach standard error through std::cerr: from now
// on the control characters in them (but newlines and tabs) are shown
// escaped there too.
void escape_controls_on_cerr();

// Standard descriptors that were closed when the program started are
// opened on /dev/null, so that nothing the program opens becomes one:
// standard input for reading, standard output and error for reading only,
// so that a write there still fails as it would have.
void open_closed_standard_descriptors();

// std::cout writes straight to descriptor 1 and remembers why a write
// failed, which stdio and an ostream reduce to a bad bit.
void keep_standard_output_errors();

// As coreutils' close_stdout: what went to standard output must have got
// there. Flushes it; on a failure (a full disk, a closed descriptor) prints
// it, with the reason, once, and returns 1 in place of a status of 0 or 3.
int with_standard_output_checked(int status);

}  // namespace mxd
