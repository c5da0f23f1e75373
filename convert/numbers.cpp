#include "convert/numbers.h"

#include "convert/copy_bytes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace mxd {

namespace {

// The text std::to_chars gives `value` (the shortest that reads back the
// same, fixed or scientific whichever is shorter, fixed on a tie), found
// without its general algorithm for the numbers drawings are mostly made
// of: below 1e12 with at most three decimals. Returns the length, or 0 when
// `value` is not such a number.
int short_decimal_to(char* out, double value) {
  static constexpr double scale[] = {1.0, 10.0, 100.0, 1000.0};
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e12) || magnitude == 0.0) return 0;
  // The fewest decimals whose number reads back as `value`: the quotient of
  // two exact integers is rounded once, as reading the text would round it.
  // Below 1e15 the scaled value fits an integer; rounding it by adding a
  // half is exact enough, since the quotient is what decides.
  int decimals = 0;
  unsigned long long whole = 0;
  for (; decimals <= 3; ++decimals) {
    whole = static_cast<unsigned long long>(magnitude * scale[decimals] + 0.5);
    if (static_cast<double>(whole) / scale[decimals] == magnitude) break;
  }
  if (decimals > 3) return 0;

  char digits[40];  // at most 16 digits; the room keeps the copies of any length in bounds
  const int num_digits = static_cast<int>(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits);
  int num_significant = num_digits;
  while (num_significant > 1 && digits[num_significant - 1] == '0') --num_significant;
  const int int_digits = num_digits - decimals;  // 0 or less below 1
  const int exponent = int_digits - 1;
  const int fixed_length = decimals == 0 ? num_digits : int_digits > 0 ? num_digits + 1 : 2 - int_digits + num_digits;
  const int exponent_digits = exponent <= -100 || exponent >= 100 ? 3 : 2;
  const int scientific_length = num_significant + (num_significant > 1 ? 1 : 0) + 2 + exponent_digits;

  const auto copy = [](char* to, const char* from, int n) {
    copy_bytes(to, from, static_cast<std::size_t>(n));
    return to + n;
  };
  char* p = out;
  if (std::signbit(value)) *p++ = '-';
  if (fixed_length <= scientific_length) {
    if (decimals == 0) {
      p = copy(p, digits, num_digits);
    } else if (int_digits > 0) {
      p = copy(p, digits, int_digits);
      *p++ = '.';
      p = copy(p, digits + int_digits, decimals);
    } else {
      *p++ = '0';
      *p++ = '.';
      for (int i = int_digits; i < 0; ++i) *p++ = '0';  // at most three
      p = copy(p, digits, num_digits);
    }
  } else {
    *p++ = digits[0];
    if (num_significant > 1) {
      *p++ = '.';
      p = copy(p, digits + 1, num_significant - 1);
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    int e = exponent < 0 ? -exponent : exponent;
    if (exponent_digits == 3) *p++ = static_cast<char>('0' + e / 100);
    *p++ = static_cast<char>('0' + e / 10 % 10);
    *p++ = static_cast<char>('0' + e % 10);
  }
  return static_cast<int>(p - out);
}

}  // namespace

int shortest_real_to(char* out, double value) {
  if (const int n = short_decimal_to(out, value)) return n;
  return static_cast<int>(std::to_chars(out, out + real_text_bytes, value).ptr - out);
}

int format_real_to(char* out, double value) {
  auto put = [out](std::string_view word) {
    word.copy(out, word.size());
    return static_cast<int>(word.size());
  };
  if (std::isnan(value)) return put("NaN");
  if (std::isinf(value)) return put(value > 0 ? "Infinity" : "-Infinity");
  // The longest shortest form, "-2.2250738585072014e-308", has 24 characters.
  char* end = out + shortest_real_to(out, value);
  if (std::none_of(out, end, [](char c) { return c == '.' || c == 'e'; })) {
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
