/*
 * Turns Windows-1252 bytes into UTF-8, JSON string literals and XML text. The converters go
 * through their input byte by byte: code_point_of_cp1252 gives the character, the writer's own
 * escapes are tried on it, and append_utf8 encodes what is left. They append to a string and keep
 * no state between calls, so one buffer can take several pieces in a row.
 */
#include "convert/encoding.h"

#include <array>
#include <ostream>

namespace mxd {
namespace {

// Windows-1252 differs from ISO 8859-1 only in 0x80..0x9F.
constexpr std::array<char16_t, 32> cp1252_80_to_9f = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Takes the mapped code point, not the raw byte: byte 0x80 has become U+20AC by then and passes as
// text, while 0x81 maps to itself and counts as a control.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

char32_t code_point_of_cp1252(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return cp1252_80_to_9f[byte - 0x80];
  return byte;
}

// The size of the code point picks the sequence length. U+20AC takes the three-byte branch and
// gives 0xE2 0x82 0xAC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8_from_cp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char b : text) append_utf8(out, code_point_of_cp1252(static_cast<unsigned char>(b)));
  return out;
}

void write_json_string(std::ostream& out, std::string_view cp1252_text) {
  std::string s;
  append_json_string(s, cp1252_text);
  out << s;
}

void append_json_string(std::string& s, std::string_view cp1252_text) {
  static constexpr char hex[] = "0123456789abcdef";
  s += '"';
  for (char b : cp1252_text) {
    const char32_t c = code_point_of_cp1252(static_cast<unsigned char>(b));
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\b': s += "\\b"; break;
      case '\f': s += "\\f"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      default:
        if (is_control(c)) {
          s += "\\u00";
          s += hex[c >> 4];
          s += hex[c & 0xF];
        } else {
          append_utf8(s, c);
        }
    }
  }
  s += '"';
}

std::string xml_escaped(std::string_view cp1252_text) {
  std::string s;
  s.reserve(cp1252_text.size());
  for (char b : cp1252_text) {
    const char32_t c = code_point_of_cp1252(static_cast<unsigned char>(b));
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&apos;"; break;
      default: append_utf8(s, is_control(c) ? U'\uFFFD' : c);
    }
  }
  return s;
}

}  // namespace mxd
