// Text conversions for the writers. The model keeps every text as the file
// gave it, in Windows-1252; JSON and SVG want UTF-8, escaped for their syntax.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace mxd {

class BlockWriter;

// The Unicode code point of one Windows-1252 byte. The five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1
// controls of the same value, as the WHATWG encoding standard maps them, so
// that no byte of the file is lost on the way to UTF-8.
char32_t code_point_of_cp1252(unsigned char byte);

void append_utf8(std::string& out, char32_t code_point);
std::string utf8_from_cp1252(std::string_view text);

// A JSON string literal, quotes included. Controls (C0, DEL and C1) are
// written as \u escapes so that they stay visible and the output stays ASCII
// safe for them.
void write_json_string(std::ostream& out, std::string_view cp1252_text);
// The same, appended to `out`.
void append_json_string(std::string& out, std::string_view cp1252_text);
void append_json_string(BlockWriter& out, std::string_view cp1252_text);

// UTF-8 for XML text and attribute values, with & < > " ' escaped. XML 1.0
// forbids most C0 controls and discourages C1, so every control character,
// tab and line break included, becomes U+FFFD (the replacement character).
std::string xml_escaped(std::string_view cp1252_text);
// The same, appended to `out`.
void append_xml_escaped(BlockWriter& out, std::string_view cp1252_text);

}  // namespace mxd
