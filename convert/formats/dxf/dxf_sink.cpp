#include "convert/formats/dxf/dxf_sink.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "convert/text/numbers.h"

namespace mxd {
namespace {

struct ForbiddenBytes {
  bool forbidden[256] = {};
  constexpr ForbiddenBytes() {
    for (int b = 0; b < 0x20; ++b) forbidden[b] = true;
    for (int b : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) forbidden[b] = true;
  }
  bool any(const char* p, const char* end) const {
    bool found = false;
    for (; p != end; ++p) found |= forbidden[static_cast<unsigned char>(*p)];
    return found;
  }
  void replace(char* p, char* end) const {
    for (; p != end; ++p)
      if (forbidden[static_cast<unsigned char>(*p)]) *p = '?';
  }
};
constexpr ForbiddenBytes forbidden_bytes;

// Whether the n bytes at p are printable ASCII, and so allowed, eight at a
// time; may say no for some that are, never yes for one that is not. Reads
// up to 8 bytes from p even when n is smaller.
bool printable_ascii(const char* p, std::size_t n) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  // A byte below 0x20 borrows; 0x7F carries into its high bit; the rest have it.
  const auto outside = [](std::uint64_t w) { return (((w - 0x20 * ones) & ~w) | w | (w + ones)) & highs; };
  std::uint64_t w;
  if (n < 8) {
    std::memcpy(&w, p, 8);
    const std::uint64_t kept = (std::uint64_t{1} << (8 * n)) - 1;
    return outside((w & kept) | (0x6161616161616161ull & ~kept)) == 0;
  }
  std::uint64_t any = 0;
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::memcpy(&w, p + i, 8);
    any |= outside(w);
  }
  std::memcpy(&w, p + n - 8, 8);
  return (any | outside(w)) == 0;
}

// The lines of the group codes below 1000, each right-aligned in three
// columns with its line's end, made once.
struct CodeLines {
  char line[1000][4] = {};
  constexpr CodeLines() {
    for (int code = 0; code < 1000; ++code) {
      line[code][0] = code >= 100 ? static_cast<char>('0' + code / 100) : ' ';
      line[code][1] = code >= 10 ? static_cast<char>('0' + code / 10 % 10) : ' ';
      line[code][2] = static_cast<char>('0' + code % 10);
      line[code][3] = '\n';
    }
  }
};
constexpr CodeLines code_lines;

// The group code right-aligned in three columns, and its line's end.
constexpr int max_head_bytes = 12;
char* head_to(char* p, int code) {
  if (code >= 0 && code < 1000) {
    std::memcpy(p, code_lines.line[code], 4);
    return p + 4;
  }
  char digits[16];
  const auto width = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, code).ptr - digits);
  const std::size_t pad = width < 3 ? 3 - width : 0;
  std::memset(p, ' ', pad);
  std::memcpy(p + pad, digits, width);
  p[pad + width] = '\n';
  return p + pad + width + 1;
}

// A value written in place needs at most this much room besides its head.
constexpr std::size_t number_room = real_text_bytes + 1;

// The tag in the text form, after `out`.
void append_tag(std::string& out, int code, std::string_view value) {
  char head[40];
  out.append(head, static_cast<std::size_t>(head_to(head, code) - head)).append(value).push_back('\n');
}

}  // namespace

void DxfTagRun::text(int code, std::string_view cp1252_value) {
  std::string value(cp1252_value);
  forbidden_bytes.replace(value.data(), value.data() + value.size());
  append_tag(text_form_, code, value);
  tags_.emplace_back(code, std::move(value));
}

void DxfTagRun::integer(int code, long long value) {
  char digits[24];
  const std::string_view text(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
  append_tag(text_form_, code, text);
  tags_.emplace_back(code, std::string(text));
}

void DxfSink::run(const DxfTagRun& tags) {
  if (text_form_ != nullptr) {
    text_form_->write(tags.text_form_.data(), tags.text_form_.size());
    return;
  }
  for (const DxfTag& tag : tags.tags_) write_tag(tag.first, tag.second);
}

void DxfSink::text(int code, std::string_view cp1252_value) {
  const char* const value_end = cp1252_value.data() + cp1252_value.size();
  if (text_form_ != nullptr) {
    // Room for the line, and for reading 8 bytes at its value's start.
    const std::size_t room = cp1252_value.size() + max_head_bytes + 8;
    if (room <= BlockWriter::block_bytes) {
      char* const start = text_form_->room(room);
      char* p = head_to(start, code);
      copy_bytes(p, cp1252_value.data(), cp1252_value.size());
      if (!printable_ascii(p, cp1252_value.size())) forbidden_bytes.replace(p, p + cp1252_value.size());
      p += cp1252_value.size();
      *p++ = '\n';
      text_form_->wrote(static_cast<std::size_t>(p - start));
      return;
    }
  } else if (!forbidden_bytes.any(cp1252_value.data(), value_end)) {
    return write_tag(code, cp1252_value);
  }
  std::string value(cp1252_value);
  forbidden_bytes.replace(value.data(), value.data() + value.size());
  write_tag(code, value);
}

void DxfSink::integer(int code, long long value) {
  if (text_form_ != nullptr) {
    char* const start = text_form_->room(max_head_bytes + number_room);
    char* p = head_to(start, code);
    p = std::to_chars(p, p + 24, value).ptr;
    *p++ = '\n';
    text_form_->wrote(static_cast<std::size_t>(p - start));
    return;
  }
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  write_tag(code, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void DxfSink::real(int code, double value) {
  if (text_form_ != nullptr) {
    char* const start = text_form_->room(max_head_bytes + number_room);
    char* p = head_to(start, code);
    p += format_coordinate_to(p, value);
    *p++ = '\n';
    text_form_->wrote(static_cast<std::size_t>(p - start));
    return;
  }
  char text[real_text_bytes];
  write_tag(code, std::string_view(text, static_cast<std::size_t>(format_coordinate_to(text, value))));
}

void DxfSink::point(int code, const Point3& p) {
  if (text_form_ != nullptr) {
    char* const start = text_form_->room(3 * (max_head_bytes + number_room));
    char* at = start;
    for (int i = 0; i < 3; ++i) {
      at = head_to(at, code + 10 * i);
      at += format_coordinate_to(at, p[i]);
      *at++ = '\n';
    }
    text_form_->wrote(static_cast<std::size_t>(at - start));
    return;
  }
  for (int i = 0; i < 3; ++i) real(code + 10 * i, p[i]);
}

DxfTextSink::~DxfTextSink() {
  if (own_) flush();
}

void DxfTextSink::flush() { out_.flush(); }

void DxfTextSink::write_tag(int code, std::string_view value) {
  char head[40];  // the room keeps the copies of any length in bounds
  out_.write(head, static_cast<std::size_t>(head_to(head, code) - head));
  out_.write(value.data(), value.size());
  out_ << '\n';
}

void DxfTagCollector::write_tag(int code, std::string_view value) { tags_.emplace_back(code, value); }

}  // namespace mxd
