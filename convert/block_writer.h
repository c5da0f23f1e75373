// Output gathered into large blocks before it reaches the stream: a writer
// emits millions of short pieces, and one stream call per piece costs more
// than the piece itself.
#pragma once

#include <charconv>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace mxd {

class BlockWriter {
 public:
  explicit BlockWriter(std::ostream& out) : out_(out) { buffer_.reserve(block_bytes + 4096); }
  ~BlockWriter() { flush(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  BlockWriter& operator<<(std::string_view text) {
    buffer_.append(text);
    return maybe_flush();
  }
  BlockWriter& operator<<(char c) {
    buffer_.push_back(c);
    return maybe_flush();
  }
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>,
                                      int> = 0>
  BlockWriter& operator<<(T value) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer_.append(digits, static_cast<std::size_t>(end - digits));
    return maybe_flush();
  }
  // For encoders that append to a string themselves.
  template <class Append>
  BlockWriter& append(Append&& append_to) {
    append_to(buffer_);
    return maybe_flush();
  }

  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr std::size_t block_bytes = 1 << 16;
  BlockWriter& maybe_flush() {
    if (buffer_.size() >= block_bytes) flush();
    return *this;
  }

  std::ostream& out_;
  std::string buffer_;
};

}  // namespace mxd
