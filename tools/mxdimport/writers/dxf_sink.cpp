/*
 * Turns DXF values into text and hands each with its group code to write_tag(), which prints the
 * pair on two lines or collects it.
 */
#include "writers/dxf_sink.h"

#include <cstdio>
#include <ostream>

#include "writers/numbers.h"

namespace mxd {
namespace {

// Control characters could break the two-line form of a tag; the five high values are unassigned
// in Windows-1252.
bool is_forbidden_in_value(unsigned char b) {
  return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

}  // namespace

void DxfSink::text(int code, std::string_view cp1252_value) {
  std::string value(cp1252_value);
  for (char& c : value)
    if (is_forbidden_in_value(static_cast<unsigned char>(c))) c = '?';
  write_tag(code, value);
}

void DxfSink::integer(int code, long long value) { write_tag(code, std::to_string(value)); }

void DxfSink::real(int code, double value) { write_tag(code, format_coordinate(value)); }

void DxfSink::point(int code, const Point3& p) {
  // Code 10 gives 10, 20 and 30 for the three coordinates.
  for (int i = 0; i < 3; ++i) real(code + 10 * i, p[i]);
}

void DxfTextSink::write_tag(int code, std::string_view value) {
  char code_text[16];
  std::snprintf(code_text, sizeof code_text, "%3d\n", code);
  out_ << code_text << value << '\n';
}

void DxfTagCollector::write_tag(int code, std::string_view value) { tags_.emplace_back(code, value); }

}  // namespace mxd
