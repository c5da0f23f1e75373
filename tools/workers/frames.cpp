/*
 * Packs numbers, doubles and texts into byte strings and frames them; take_frame() cuts whole
 * frames out of a growing inbox, and FieldReader reads their fields back in the order they were
 * put. A read past the end empties the reader, and later reads give zero or empty text, so ok()
 * can be checked once at the end.
 */
#include "frames.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mxd {

void put_number(std::string& out, std::uint64_t n) {
  char bytes[sizeof n];
  std::memcpy(bytes, &n, sizeof n);
  out.append(bytes, sizeof n);
}

void put_real(std::string& out, double x) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof x);
  std::memcpy(&bits, &x, sizeof bits);
  put_number(out, bits);
}

void put_text(std::string& out, std::string_view text) {
  put_number(out, text.size());
  out += text;
}

std::uint64_t FieldReader::number() {
  std::uint64_t n = 0;
  if (rest_.size() < sizeof n) return fail();
  std::memcpy(&n, rest_.data(), sizeof n);
  rest_.remove_prefix(sizeof n);
  return n;
}

double FieldReader::real() {
  const std::uint64_t bits = number();
  double x = 0;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

std::string FieldReader::text() {
  const std::uint64_t n = number();
  if (!ok_ || n > rest_.size()) return fail(), std::string();
  std::string t(rest_.substr(0, n));
  rest_.remove_prefix(n);
  return t;
}

// Dividing avoids the overflow that multiplying a huge count could bring. With 24 bytes left and 8
// for each entry, 3 passes and 4 fails; `bytes_each` must not be 0.
std::uint64_t FieldReader::count(std::size_t bytes_each) {
  const std::uint64_t n = number();
  return ok_ && n <= rest_.size() / bytes_each ? n : fail();
}

std::uint64_t FieldReader::fail() {
  ok_ = false;
  rest_ = {};
  return 0;
}

namespace {

// Three numbers of 8 bytes: size, kind and job. The size counts the head too, so 5 bytes of fields
// make 29.
constexpr std::size_t frame_head_bytes = 24;

}  // namespace

std::string framed(std::uint64_t kind, std::size_t job, std::string_view fields) {
  std::string frame;
  put_number(frame, frame_head_bytes + fields.size());
  put_number(frame, kind);
  put_number(frame, job);
  frame += fields;
  return frame;
}

std::optional<Frame> take_frame(std::string& inbox) {
  if (inbox.size() < frame_head_bytes) return std::nullopt;
  FieldReader head(std::string_view(inbox).substr(0, frame_head_bytes));
  const std::uint64_t size = head.number();
  Frame frame;
  frame.kind = head.number();
  frame.job = head.number();
  // Without a believable size the start of the next frame is unknown, so nothing after it can be
  // used.
  if (size < frame_head_bytes) {
    inbox.clear();
    return std::nullopt;
  }
  if (inbox.size() < size) return std::nullopt;
  frame.fields = inbox.substr(frame_head_bytes, size - frame_head_bytes);
  inbox.erase(0, size);
  return frame;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace mxd
