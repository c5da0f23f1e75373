// Output gathered into large blocks before it reaches the stream: a writer
// emits millions of short pieces, and one stream call per piece costs more
// than the piece itself. Each piece is one copy into the block.
#pragma once

#include <charconv>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "convert/text/copy_bytes.h"

namespace mxd {

class BlockWriter {
 public:
  static constexpr std::size_t block_bytes = 1 << 16;

  explicit BlockWriter(std::ostream& out) : out_(out), block_(new char[block_bytes]) {}
  ~BlockWriter() { flush(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  BlockWriter& operator<<(std::string_view text) {
    write(text.data(), text.size());
    return *this;
  }
  BlockWriter& operator<<(char c) {
    if (used_ == block_bytes) flush();
    block_[used_++] = c;
    return *this;
  }
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>,
                                      int> = 0>
  BlockWriter& operator<<(T value) {
    char* at = room(24);
    used_ += static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at);
    return *this;
  }

  void write(const char* bytes, std::size_t n) {
    if (n > block_bytes - used_) {
      flush();
      if (n >= block_bytes) {
        out_.write(bytes, static_cast<std::streamsize>(n));
        return;
      }
    }
    copy_bytes(block_.get() + used_, bytes, n);
    used_ += n;
  }

  // Space for up to `n` (at most block_bytes) bytes written in place; then
  // wrote(k) keeps the k written.
  char* room(std::size_t n) {
    if (n > block_bytes - used_) flush();
    return block_.get() + used_;
  }
  void wrote(std::size_t n) { used_ += n; }

  void flush() {
    if (used_ > 0) out_.write(block_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  std::ostream& out_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
};

}  // namespace mxd
