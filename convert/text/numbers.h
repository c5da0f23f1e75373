// Number text shared by the writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mxd {

// The shortest text that reads back as the same double. A value without a
// fraction keeps ".0" ("2.0", not "2"), so that a reader can tell it from an
// integer field. Non-finite values give the words NaN, Infinity and
// -Infinity, without quotes; the caller decides how its format carries them.
std::string format_real(double value);

// The same into `out`, which has room for real_text_bytes; gives the length.
constexpr int real_text_bytes = 32;
int format_real_to(char* out, double value);

// Exactly what std::to_chars(out, out + real_text_bytes, value) writes for
// a finite value, found faster for the short decimals that drawings are
// mostly made of; gives the length.
int shortest_real_to(char* out, double value);

// The same for coordinates of the drawing formats, where -0 adds nothing:
// it is written as 0.0.
int format_coordinate_to(char* out, double value);

// A number of data that a script reads as JSON (the HTML page's): whole
// numbers and numbers of at most three decimals below 1e12 written as
// integers are ("2", "-0.5", "1000000"; -0 as "0"), the others in their
// shortest form as std::to_chars writes it, null when not finite. Into
// `out`, which has room for real_text_bytes; gives the length.
int script_number_to(char* out, double value);

// script_number_to for a writer that writes many numbers: the texts of the
// last numbers that needed the shortest-form search are kept by their bits,
// since a dimension's parts repeat each other's ends and arcs their angles.
class ScriptNumbers {
 public:
  int to(char* out, double value);

 private:
  static constexpr int slot_bits = 8;
  struct Slot {
    std::uint64_t bits = 0;  // 0 (the number 0) never takes the search
    char text[24] = {};      // the longest shortest form has 24 characters
  };
  Slot slots_[1 << slot_bits];
  unsigned char sizes_[1 << slot_bits] = {};
};

// A number rounded to `decimals` (0 to 9) places, in its shortest form
// ("12.5", "3", "-0.001"; what rounds to zero as "0", never "-0"), as PDF
// and other page formats take it; a value whose rounded digits pass 1e15
// in its shortest round-trip form. Into `out`, which has room for
// real_text_bytes; gives the length.
int rounded_real_to(char* out, double value, int decimals);

// A count or a size for a person to read, its digits in groups of three:
// "12,288".
std::string grouped_digits(std::uint64_t n);
// A byte offset as a hex editor shows it: "0x61a8".
std::string hex_digits(std::uint64_t n);

// A coordinate's text on the stack, for the writers that are mostly numbers.
struct CoordinateText {
  char text[real_text_bytes];
  int size = 0;
  operator std::string_view() const { return {text, static_cast<std::size_t>(size)}; }  // NOLINT
};
inline CoordinateText coordinate_text(double value) {
  CoordinateText t;
  t.size = format_coordinate_to(t.text, value);
  return t;
}

}  // namespace mxd
