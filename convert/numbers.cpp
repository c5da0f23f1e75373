#include "convert/numbers.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace mxd {

int format_real_to(char* out, double value) {
  auto put = [out](std::string_view word) {
    word.copy(out, word.size());
    return static_cast<int>(word.size());
  };
  if (std::isnan(value)) return put("NaN");
  if (std::isinf(value)) return put(value > 0 ? "Infinity" : "-Infinity");
  // The longest shortest form, "-2.2250738585072014e-308", has 24 characters.
  char* end = std::to_chars(out, out + real_text_bytes - 2, value).ptr;
  if (std::string_view(out, static_cast<std::size_t>(end - out)).find_first_of(".e") == std::string_view::npos) {
    *end++ = '.';
    *end++ = '0';
  }
  return static_cast<int>(end - out);
}

std::string format_real(double value) {
  char buffer[real_text_bytes];
  return std::string(buffer, static_cast<std::size_t>(format_real_to(buffer, value)));
}

std::string format_coordinate(double value) { return format_real(value + 0.0); }
int format_coordinate_to(char* out, double value) { return format_real_to(out, value + 0.0); }

}  // namespace mxd
