// Expected bytes written the way a hex dump shows them: hex("01 02 FF").
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mxdbuild/mxd_bytes.h"

inline std::string hex(std::string_view text) {
  std::string out;
  int digits = 0;
  int value = 0;
  for (char c : text) {
    if (c == ' ') continue;
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) throw std::invalid_argument("hex: not a hex digit");
    value = value * 16 + v;
    if (++digits == 2) {
      out.push_back(static_cast<char>(value));
      digits = value = 0;
    }
  }
  if (digits != 0) throw std::invalid_argument("hex: odd number of digits");
  return out;
}

// `n` bytes of `file` from `at`, shorter when the file ends first.
inline std::string slice(const MxdBytes& file, std::size_t at, std::size_t n) {
  return at <= file.size() ? file.bytes().substr(at, n) : std::string();
}
