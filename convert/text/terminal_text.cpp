#include "convert/text/terminal_text.h"

#include "convert/text/encoding.h"

namespace mxd {
namespace {

void put_hex_escape(std::string& out, const char* prefix, unsigned value) {
  static const char hex[] = "0123456789abcdef";
  out += prefix;
  out += hex[value >> 4 & 0xf];
  out += hex[value & 0xf];
}

bool is_c1(unsigned c) { return c >= 0x80 && c <= 0x9f; }

}  // namespace

std::string escaped_for_terminal(std::string_view text) {
  const bool final_newline = !text.empty() && text.back() == '\n';
  if (final_newline) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\n')
        out += "\\n";
      else if ((c < 0x20 && c != '\t') || c == 0x7f)
        put_hex_escape(out, "\\x", c);
      else
        out += text[i];
      ++i;
      continue;
    }
    // A byte from 0x80 up is a control only when it is not part of a UTF-8
    // character, whose continuation bytes run through 0x80..0x9F too.
    const std::size_t start = i;
    if (const std::optional<char32_t> code_point = well_formed_utf8(text, i)) {
      if (is_c1(*code_point))
        put_hex_escape(out, "\\u00", static_cast<unsigned>(*code_point));
      else
        out.append(text, start, i - start);
      continue;
    }
    if (is_c1(c))
      put_hex_escape(out, "\\x", c);
    else
      out += text[i];
    ++i;
  }
  if (final_newline) out += '\n';
  return out;
}

}  // namespace mxd
