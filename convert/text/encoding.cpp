/*
 * Converts text between Windows-1252 and UTF-8 and escapes it for JSON and XML, into a std::string
 * or a BlockWriter. Windows-1252 input becomes code points through code_point_of_cp1252, UTF-8
 * input through next_utf8, which also moves the caller's index. For an escaped output the code
 * point then reaches json_escape_to or put_xml_char, which choose between an escape and UTF-8. The
 * constant tables json_plain and xml_plain let ordinary ASCII skip that step where runs or single
 * bytes are tested first. The hexadecimal helpers stand apart from this path.
 */
#include "convert/text/encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>

#include "convert/text/block_writer.h"

namespace mxd {
namespace {

// Windows-1252 differs from ISO 8859-1 only in 0x80..0x9F.
constexpr std::array<char16_t, 32> cp1252_80_to_9f = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

char32_t code_point_of_cp1252(unsigned char byte) {
  // Byte 0x80 takes entry 0, U+20AC, and 0x9F takes entry 31, U+0178. Outside this range the byte
  // value is the code point.
  if (byte >= 0x80 && byte <= 0x9F) return cp1252_80_to_9f[byte - 0x80];
  return byte;
}

namespace {

// Bytes that stand for themselves in every output here: printable ASCII.
// Each encoder copies runs of them in one piece and looks only at the rest.
struct PlainBytes {
  bool plain[256] = {};
  // The specials are cleared after the printable range is set, so they win. Bytes from 0x80 up
  // stay false, which sends them to the conversion from Windows-1252.
  constexpr PlainBytes(const char* special) {
    for (int b = 0x20; b < 0x7F; ++b) plain[b] = true;
    for (const char* c = special; *c != '\0'; ++c) plain[static_cast<unsigned char>(*c)] = false;
  }
  // Gives `p` itself when the first byte is not plain, so callers must cope with a run of length
  // zero.
  const char* end_of_run(const char* p, const char* end) const {
    while (p != end && plain[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }
};
constexpr PlainBytes json_plain("\"\\");
constexpr PlainBytes xml_plain("&<>\"'");

// This pair of overloads lets the templates below write to either kind of output with the same
// code.
void put(std::string& out, const char* bytes, std::size_t n) { out.append(bytes, n); }
void put(BlockWriter& out, const char* bytes, std::size_t n) { out.write(bytes, n); }

template <class Out>
void put_utf8(Out& out, char32_t c) {
  char bytes[4];
  std::size_t n;
  if (c < 0x80) {
    bytes[0] = static_cast<char>(c);
    n = 1;
  } else if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    // U+20AC goes this way: 0xE0 | 0x2, then 0x80 | 0x02, then 0x80 | 0x2C, giving E2 82 AC.
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    n = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    n = 4;
  }
  put(out, bytes, n);
}

// At most six bytes per input byte ("\u0085"), three for a character
// outside ASCII.
constexpr std::size_t json_bytes_per_byte = 6;

// Of a code point beyond ASCII.
char* utf8_to(char* p, char32_t c) {
  // There is no one-byte form here. json_escape_to has by then dealt with the ASCII that is not
  // plain: the quote, the backslash and the controls.
  if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return p;
}

// One character that is not a plain byte, at `p`; gives the end of it.
char* json_escape_to(char* p, char32_t c) {
  static constexpr char hex[] = "0123456789abcdef";
  const char* escape = nullptr;
  // The short escapes are looked up before the control test, because \b, \f, \n, \r and \t are
  // controls too and would otherwise come out in the six-byte form.
  switch (c) {
    case '"': escape = "\\\""; break;
    case '\\': escape = "\\\\"; break;
    case '\b': escape = "\\b"; break;
    case '\f': escape = "\\f"; break;
    case '\n': escape = "\\n"; break;
    case '\r': escape = "\\r"; break;
    case '\t': escape = "\\t"; break;
    default: break;
  }
  if (escape != nullptr) {
    *p++ = escape[0];
    *p++ = escape[1];
  } else if (is_control(c)) {
    const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
    std::memcpy(p, u, sizeof u);
    p += sizeof u;
  } else {
    p = utf8_to(p, c);
  }
  return p;
}

// The escaped bytes of [text, end) at `p`, which has room for
// json_bytes_per_byte per byte; gives the end of what it wrote.
char* json_escaped_to(char* p, const char* text, const char* end) {
  while (text != end) {
    // Plain bytes are copied as they are scanned: most texts are a few.
    if (json_plain.plain[static_cast<unsigned char>(*text)]) {
      *p++ = *text++;
      continue;
    }
    // The cast matters where char is signed: byte 0xE9 must arrive as 233, not as a negative
    // number.
    p = json_escape_to(p, code_point_of_cp1252(static_cast<unsigned char>(*text++)));
  }
  return p;
}

// Long texts go in slices, so that each fits the room a block has.
constexpr std::size_t json_slice_bytes = 8192;
// A full slice needs at most 8192 * 6 = 49152 bytes, within the 65536 of a block. room() requires
// this, since it can flush the block but not enlarge it.
static_assert(json_slice_bytes * json_bytes_per_byte + 2 <= BlockWriter::block_bytes, "a slice fits a block");

}  // namespace

void append_json_string(std::string& out, std::string_view cp1252_text) {
  const std::size_t start = out.size();
  // Grows to the worst case first, so that the loop can write without checking for space: a text
  // of 3 bytes gets 3 * 6 + 2 = 20. The pointer is taken after this call because resizing may move
  // the buffer.
  out.resize(start + cp1252_text.size() * json_bytes_per_byte + 2);
  char* p = &out[start];
  *p++ = '"';
  p = json_escaped_to(p, cp1252_text.data(), cp1252_text.data() + cp1252_text.size());
  *p++ = '"';
  // Cuts off the unused part of the worst case; `p` is one past the closing quote.
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void append_json_string(BlockWriter& out, std::string_view cp1252_text) {
  const char* text = cp1252_text.data();
  const char* const end = text + cp1252_text.size();
  out << '"';
  // An empty text makes one pass with n = 0 that writes nothing, leaving the two quotes.
  do {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end - text), json_slice_bytes);
    // room() may flush what is pending, so the pointer is asked for anew in each slice and
    // followed by wrote() before anything else goes to `out`.
    char* p = out.room(n * json_bytes_per_byte);
    out.wrote(static_cast<std::size_t>(json_escaped_to(p, text, text + n) - p));
    text += n;
  } while (text != end);
  out << '"';
}

void append_json_string_utf8(std::string& out, std::string_view utf8_text) {
  out += '"';
  for (std::size_t i = 0; i < utf8_text.size();) {
    const char32_t c = next_utf8(utf8_text, i);
    // The range test must come first: the table has 256 entries, and a decoded code point can be
    // far larger.
    if (c < 0x80 && json_plain.plain[c]) {
      out += static_cast<char>(c);
      continue;
    }
    // Enough for one character: an escape takes two or six bytes, UTF-8 at most four.
    char escaped[json_bytes_per_byte];
    out.append(escaped, static_cast<std::size_t>(json_escape_to(escaped, c) - escaped));
  }
  out += '"';
}

void append_json_file_name(std::string& out, std::string_view name) {
  append_json_string_utf8(out, utf8_from_file_name(name));
}

// These two are for the few such texts of a JSON document, not for bulk.
void append_json_string_utf8(BlockWriter& out, std::string_view utf8_text) {
  std::string s;
  append_json_string_utf8(s, utf8_text);
  out << s;
}
void append_json_file_name(BlockWriter& out, std::string_view name) {
  std::string s;
  append_json_file_name(s, name);
  out << s;
}

void append_utf8(std::string& out, char32_t code_point) { put_utf8(out, code_point); }

char32_t next_utf8(std::string_view text, std::size_t& i) {
  constexpr char32_t replacement = 0xFFFD;
  // The caller must ensure i < text.size(); this read is not checked. The index moves at least one
  // byte in each call, so loops over a text end.
  const unsigned char lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int num_more = 0;
  // `least` is the smallest code point that needs a sequence of this length. C0 80 decodes to 0,
  // below 0x80, and is refused as overlong.
  char32_t c = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) {
    num_more = 1, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    num_more = 2, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    num_more = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return replacement;
  }
  for (int k = 0; k < num_more; ++k) {
    // The byte that breaks the sequence is not consumed: E2 41 gives U+FFFD, and the next call
    // reads the 41 as "A".
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return replacement;
    c = c << 6 | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return replacement;
  return c;
}

std::optional<char32_t> well_formed_utf8(std::string_view text, std::size_t& i) {
  const std::size_t at = i;
  const char32_t c = next_utf8(text, i);
  // U+FFFD from anything but its own three bytes stands for a malformed sequence.
  if (c == 0xFFFD && text.substr(at, i - at) != "\xEF\xBF\xBD") {
    // Going back lets cp1252_from_utf8 take the lead byte alone and try again from the one after
    // it.
    i = at;
    return std::nullopt;
  }
  return c;
}

std::string hex_text(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string digits;
  digits.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Without the cast a negative char would shift to a negative index. Byte 0xC3 gives "c" and
    // then "3".
    digits += hex[static_cast<unsigned char>(c) >> 4];
    digits += hex[static_cast<unsigned char>(c) & 0xF];
  }
  return digits;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty input is zero whole pairs and gives an empty string, not none.
std::optional<std::string> bytes_of_hex(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = hex_digit_value(digits[i]);
    const int low = hex_digit_value(digits[i + 1]);
    // Checked before the shift, since -1 marks a character that is no digit and must not be mixed
    // into the byte.
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (!well_formed_utf8(text, i)) return false;
  return true;
}

std::string utf8_from_file_name(std::string_view name) {
  // The choice is made for the whole name: one malformed byte makes its well-formed sequences be
  // read as Windows-1252 too, so C3 A9 in such a name shows as two characters.
  return is_utf8(name) ? std::string(name) : utf8_from_cp1252(name);
}

std::string utf8_from_cp1252(std::string_view text) {
  std::string out;
  // A lower bound: bytes from 0x80 up grow to two or three.
  out.reserve(text.size());
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* run_end = p;
    while (run_end != end && static_cast<unsigned char>(*run_end) < 0x80) ++run_end;
    out.append(p, static_cast<std::size_t>(run_end - p));
    if (run_end == end) break;
    put_utf8(out, code_point_of_cp1252(static_cast<unsigned char>(*run_end)));
    p = run_end + 1;
  }
  return out;
}

namespace {

// The Windows-1252 byte of a code point, if it has one.
std::optional<unsigned char> cp1252_byte(char32_t code_point) {
  // Code points 0x80 to 0x9F are left to the search, as their bytes may mean something else.
  // U+0081 is found at byte 0x81, but U+0080 has none, because byte 0x80 is U+20AC.
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<unsigned char>(code_point);
  for (unsigned b = 0x80; b < 0xA0; ++b)
    if (code_point_of_cp1252(static_cast<unsigned char>(b)) == code_point) return static_cast<unsigned char>(b);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> cp1252_from_utf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<char32_t> c = well_formed_utf8(text, i);
    if (!c) {
      // Keeps one byte as it is and resumes at the next, so a lone E9 stays E9.
      out += text[i++];
      continue;
    }
    const std::optional<unsigned char> b = cp1252_byte(*c);
    // One character without a byte gives up the whole text, so no partial result is returned.
    if (!b) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

namespace {

template <class Out>
void put_xml_char(Out& out, char32_t c) {
  const auto entity = [&out](std::string_view e) { put(out, e.data(), e.size()); };
  switch (c) {
    case '&': entity("&amp;"); break;
    case '<': entity("&lt;"); break;
    case '>': entity("&gt;"); break;
    case '"': entity("&quot;"); break;
    case '\'': entity("&apos;"); break;
    // A control is replaced, not dropped, so the text keeps its number of characters.
    default: put_utf8(out, is_control(c) ? U'\uFFFD' : c);
  }
}

// Runs of plain bytes go in whole; each other byte is its entity or UTF-8.
template <class Out>
void put_xml_escaped(Out& out, std::string_view cp1252_text) {
  const char* p = cp1252_text.data();
  const char* const end = p + cp1252_text.size();
  while (p != end) {
    const char* run_end = xml_plain.end_of_run(p, end);
    put(out, p, static_cast<std::size_t>(run_end - p));
    // Stops before the read below, which would be past the end when the text finishes with a plain
    // run.
    if (run_end == end) break;
    put_xml_char(out, code_point_of_cp1252(static_cast<unsigned char>(*run_end)));
    p = run_end + 1;
  }
}

}  // namespace

std::string xml_escaped(std::string_view cp1252_text) {
  std::string s;
  s.reserve(cp1252_text.size());
  put_xml_escaped(s, cp1252_text);
  return s;
}

void append_xml_escaped(BlockWriter& out, std::string_view cp1252_text) { put_xml_escaped(out, cp1252_text); }

void append_xml_escaped_utf8(BlockWriter& out, std::string_view utf8_text) {
  // The loop has no step of its own because next_utf8 moves `i`. Plain characters take the default
  // case of put_xml_char one at a time.
  for (std::size_t i = 0; i < utf8_text.size();) put_xml_char(out, next_utf8(utf8_text, i));
}

}  // namespace mxd
