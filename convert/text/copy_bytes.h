// A copy of a few bytes without a call: the writers copy millions of short
// pieces (digits, keys, names), and a library call costs more than the copy.
#pragma once

#include <cstddef>
#include <cstring>

namespace mxd {

// Two fixed-size copies that overlap, reading and writing only the n bytes.
inline void copy_bytes(char* to, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n > 16 && n <= 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2 && n < 4) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  } else if (n > 32) {
    std::memcpy(to, from, n);
  }
}

}  // namespace mxd
