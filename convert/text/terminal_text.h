// Text bound for a person's terminal (standard error, the summary and the
// inspector's report on standard output): a name or a message from a file
// must not move the cursor, change colours or forge a line of its own there.
#pragma once

#include <string>
#include <string_view>

namespace mxd {

// `text` with the control characters inside it shown: an inner newline as
// \n, every other C0 control and DEL as \xHH, a C1 control as \u00HH when it
// is a UTF-8 character and as \xHH when it is a byte of its own (a name that
// is not UTF-8). A final newline, tabs and every other character or byte
// stay as they are.
std::string escaped_for_terminal(std::string_view text);

}  // namespace mxd
