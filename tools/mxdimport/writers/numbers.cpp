/*
 * Formats doubles as the shortest text that reads back as the same value, whatever the locale.
 */
#include "writers/numbers.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace mxd {

std::string format_real(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[32];  // the longest shortest form, "-2.2250738585072014e-308", has 24
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // Whole numbers keep the look of a real: 5 becomes "5.0", while "1e+30" stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Adding 0.0 turns -0.0 into 0.0.
std::string format_coordinate(double value) { return format_real(value + 0.0); }

}  // namespace mxd
