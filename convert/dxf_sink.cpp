/*
 * Turns typed values into DXF tags. The public methods of DxfSink format a value and pass it to
 * the virtual write_tag, which either gathers text for a stream or stores the pair in a list.
 */
#include "convert/dxf_sink.h"

#include <charconv>
#include <cstring>
#include <ostream>

#include "convert/numbers.h"

namespace mxd {
namespace {

bool is_forbidden_in_value(unsigned char b) {
  return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

}  // namespace

void DxfSink::text(int code, std::string_view cp1252_value) {
  bool clean = true;
  for (char c : cp1252_value) clean = clean && !is_forbidden_in_value(static_cast<unsigned char>(c));
  // Most values need no change and are passed on without a copy.
  if (clean) return write_tag(code, cp1252_value);
  std::string value(cp1252_value);
  for (char& c : value)
    if (is_forbidden_in_value(static_cast<unsigned char>(c))) c = '?';
  write_tag(code, value);
}

void DxfSink::integer(int code, long long value) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  write_tag(code, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void DxfSink::real(int code, double value) {
  char text[real_text_bytes];
  write_tag(code, std::string_view(text, static_cast<std::size_t>(format_coordinate_to(text, value))));
}

void DxfSink::point(int code, const Point3& p) {
  for (int i = 0; i < 3; ++i) real(code + 10 * i, p[i]);
}

// Writes to out_, so the stream must outlive the sink.
DxfTextSink::~DxfTextSink() { flush(); }

void DxfTextSink::flush() {
  // Hands the bytes to the stream but does not flush the stream itself.
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

void DxfTextSink::write_tag(int code, std::string_view value) {
  // Code 8 gives "  8" and code 100 gives "100"; a longer code would get no padding.
  char head[24] = {' ', ' ', ' '};  // the code right-aligned in three columns
  char digits[16];
  const auto width = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, code).ptr - digits);
  const std::size_t pad = width < 3 ? 3 - width : 0;
  std::memcpy(head + pad, digits, width);
  head[pad + width] = '\n';
  buffer_.append(head, pad + width + 1).append(value).push_back('\n');
  // Tags go out in blocks of about 64 KiB, so the stream lacks the last ones until flush or the
  // destructor runs.
  if (buffer_.size() >= (1u << 16)) flush();
}

void DxfTagCollector::write_tag(int code, std::string_view value) { tags_.emplace_back(code, value); }

}  // namespace mxd
