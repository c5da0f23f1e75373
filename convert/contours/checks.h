// What a CAM user checks before cutting: where pieces of a layer cross or
// touch other than at ends joined to each other, and how far each open end
// is from the nearest other open end of its layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "convert/contours/contours.h"

namespace mxd {

struct Crossing {
  std::uint32_t group = 0;
  Vec2 at;
  std::size_t first_id = 0, second_id = 0;  // the pieces, as the caller named them
};

struct Crossings {
  std::vector<Crossing> found;  // at most the number kept of each group, by group, then by x and y
  std::map<std::uint32_t, std::size_t> num_found;  // of each group, all counted
  // False when the pairs to test went beyond the budget: the test then
  // stopped, and pieces may cross where none is listed.
  bool complete = true;
};

// A crossing is a point that two pieces of one group share, found along
// straight segments and arcs (a polyline's own segments are not tested
// against each other), unless it lies within the tolerance of an end of
// each (pieces that meet where they are joined). Two pieces that run along
// each other cross where their overlap begins. The pieces are filed in a
// grid over their segments' boxes and only pieces of one cell are paired,
// each pair once; at most `most_pairs` pairs are tested (0: 16 per piece
// and a million besides). Of each group the first `most_kept` found, in the
// grid's order, are kept.
Crossings find_crossings(const ContourPieces& pieces, double tolerance, std::size_t most_pairs = 0,
                         std::size_t most_kept = SIZE_MAX);

// For an end of an open chain: the nearest other open end of its group
// (its chain's own other end among them), and how far it is.
struct Gap {
  double size = 0;
  Vec2 to;
  bool found = false;  // false for a chain that is the only one, a point
};
struct ChainGaps {
  Gap at_start, at_end;
};

// One entry per contour, empty for the closed ones.
std::vector<ChainGaps> open_end_gaps(const Contours& contours);

}  // namespace mxd
