/*
 * Copies the text byte by byte, spelling control characters out, with the final newline set aside
 * first and put back last.
 */
#include "convert/stderr_text.h"

namespace mxd {

std::string escaped_for_stderr(std::string_view text) {
  const bool final_newline = !text.empty() && text.back() == '\n';
  if (final_newline) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size() + 1);
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up do not compare below 0x20.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xf];
    } else {
      out += ch;
    }
  }
  if (final_newline) out += '\n';
  return out;
}

}  // namespace mxd
