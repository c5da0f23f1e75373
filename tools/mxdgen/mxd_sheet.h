// What the sample and the synthetic drawings share: the layer set, the pen
// of each layer, and directions in steps of 15 degrees. Every value is a
// literal or exact arithmetic on literals, so that every build writes the
// same bytes (no libm trigonometry).
#pragma once

#include <cstdint>
#include <string>

#include "mxdbuild/mxd_bytes.h"
#include "mxdbuild/mxd_records.h"

namespace mxdgen {

constexpr double pi = 3.141592653589793;
constexpr double step_radians = pi / 12;  // 15 degrees
constexpr int num_directions = 24;

// The unit vector at `k` steps of 15 degrees anticlockwise from x.
constexpr MxdPoint2 direction(int k) {
  // cos of 0, 15, ..., 90 degrees, correctly rounded.
  constexpr double quadrant[7] = {1.0, 0.9659258262890683, 0.8660254037844386, 0.7071067811865476, 0.5,
                                  0.25881904510252074, 0.0};
  k = ((k % num_directions) + num_directions) % num_directions;
  const int turn = k / 6;
  const int r = k % 6;
  const double c = quadrant[r];
  const double s = quadrant[6 - r];
  switch (turn) {  // quarter turns are exact: swap and negate
    case 0: return {c, s};
    case 1: return {-s, c};
    case 2: return {-c, -s};
    default: return {s, -c};
  }
}
constexpr double angle(int k) { return k * step_radians; }  // radians of `k` steps, k in 0..23

struct Layer {
  int index;
  const char* name;
  int state;  // 0: invisible
  int colour;
  int style;
};

constexpr Layer outline{1, "OUTLINE", 1, 0, mxd::style_thick};
constexpr Layer holes{2, "HOLES", 1, 2, mxd::style_solid};
constexpr Layer centre{3, "CENTRE", 1, 3, mxd::style_chain};
constexpr Layer dims{4, "DIMS", 1, 4, mxd::style_solid};
constexpr Layer text{5, "TEXT", 1, 1, mxd::style_solid};
constexpr Layer hidden{6, "HIDDEN", 1, 6, mxd::style_dashed};
constexpr Layer construction{7, "CONSTRUCTION", 0, 5, mxd::style_dotted};
constexpr Layer hatch{8, "HATCH", 1, 5, mxd::style_solid};
constexpr Layer layers[] = {outline, holes, centre, dims, text, hidden, construction, hatch};

// A record header drawn with the layer's pen.
inline MxdRecordHeader pen(const Layer& layer) {
  MxdRecordHeader header;
  header.layer = layer.index;
  header.colour = layer.colour;
  header.style = layer.style;
  return header;
}

// A record of a dimension group after its head: the run goes on while the
// flag is set, and the closing text has it clear.
inline MxdRecordHeader member(const Layer& layer, int continue_flag = 1) {
  MxdRecordHeader header = pen(layer);
  header.continue_flag = continue_flag;
  return header;
}

// A length of `halves` half millimetres as a drawing shows it: "12", "12.5".
inline std::string half_mm_text(int halves) {
  return std::to_string(halves / 2) + (halves % 2 != 0 ? ".5" : "");
}

// The diameter and degree signs in Windows-1252.
constexpr const char* diameter_sign = "\xD8";
constexpr const char* degree_sign = "\xB0";

// The two fonts both drawings use.
constexpr const char* fonts[] = {"Standard", "Bold"};

}  // namespace mxdgen
