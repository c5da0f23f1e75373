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

}  // namespace mxd
