// How mxdimport says what went wrong: one line on standard error; and what
// standard output, standard error and descriptors 0 to 2 must be for that.
#pragma once

#include <string>
#include <string_view>

#include "convert/drawing/drawing_options.h"

namespace mxd {

// "mxdimport: " and `what` as one line on standard error, after whatever
// went to standard output; control characters in it shown escaped.
void print_failure(std::string_view what);

// What -v adds for a PDF or PNG written: "mxdimport: a.mxd: OUT drawn on
// A3 landscape (420 x 297 mm) at 1:2", in the same form.
void print_sheet(std::string_view input, std::string_view output, const Sheet& sheet);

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
