// Text conversions for the writers. The model keeps every text as the file
// gave it, in Windows-1252, and the input's name as the system gave it; JSON
// and SVG want UTF-8, escaped for their syntax.
#pragma once

#include <iosfwd>
#include <optional>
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

// The code point of the UTF-8 sequence at text[i], moving i past it. A
// malformed sequence (a stray or missing continuation byte, an overlong form,
// a surrogate, a value beyond U+10FFFF) gives U+FFFD and moves past its lead
// byte and the continuation bytes that were read.
char32_t next_utf8(std::string_view text, std::size_t& i);
// The same for a well-formed sequence only: none for a malformed one, and
// then i is left where it was.
std::optional<char32_t> well_formed_utf8(std::string_view text, std::size_t& i);
bool is_utf8(std::string_view text);

// A UTF-8 text in Windows-1252, the way back from utf8_from_cp1252; a byte
// that does not start a valid UTF-8 sequence is taken as Windows-1252
// already. None when a character has no Windows-1252 byte.
std::optional<std::string> cp1252_from_utf8(std::string_view text);

// A file name in UTF-8 for an output to show. Names on current systems are
// UTF-8 and are kept as they are; a name that is not valid UTF-8 comes from
// an old Windows archive, and its bytes are taken as Windows-1252.
std::string utf8_from_file_name(std::string_view name);

// A JSON string literal, quotes included. Controls (C0, DEL and C1) are
// written as \u escapes so that they stay visible and the output stays ASCII
// safe for them. Appended to `out`.
void append_json_string(std::string& out, std::string_view cp1252_text);
void append_json_string(BlockWriter& out, std::string_view cp1252_text);
// The same for UTF-8 text (a malformed sequence becomes U+FFFD).
void append_json_string_utf8(std::string& out, std::string_view utf8_text);
void append_json_string_utf8(BlockWriter& out, std::string_view utf8_text);
// A file name as a JSON string: utf8_from_file_name, escaped.
void append_json_file_name(std::string& out, std::string_view name);
void append_json_file_name(BlockWriter& out, std::string_view name);

// Bytes as hexadecimal digits, two a byte, in lower case ("c3a9"); and
// back, from digits of either case: none when they are not whole pairs of
// hexadecimal digits.
std::string hex_text(std::string_view bytes);
std::optional<std::string> bytes_of_hex(std::string_view digits);
// The value of one hexadecimal digit of either case; -1 for any other character.
int hex_digit_value(char c);

// UTF-8 for XML text and attribute values, with & < > " ' escaped. XML 1.0
// forbids most C0 controls and discourages C1, so every control character,
// tab and line break included, becomes U+FFFD (the replacement character).
std::string xml_escaped(std::string_view cp1252_text);
// The same, appended to `out`.
void append_xml_escaped(BlockWriter& out, std::string_view cp1252_text);
// The same for UTF-8 text (a malformed sequence becomes U+FFFD).
void append_xml_escaped_utf8(BlockWriter& out, std::string_view utf8_text);

}  // namespace mxd
