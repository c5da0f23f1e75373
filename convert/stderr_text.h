// Text bound for standard error, which is often a terminal: a name or a
// message from a file must not move the cursor, change colours or forge a
// line of its own there.
#pragma once

#include <string>
#include <string_view>

namespace mxd {

// `text` with the control characters inside it shown: an inner newline as
// \n, every other C0 control and DEL as \xHH. A final newline, tabs and
// bytes from 0x80 up stay as they are.
std::string escaped_for_stderr(std::string_view text);

}  // namespace mxd
