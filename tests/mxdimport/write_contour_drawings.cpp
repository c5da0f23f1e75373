// Writes the drawings the cam profile and the contour report are checked on:
//   write_contour_drawings BROKEN.mxd PARTS.mxd
//
// BROKEN: the sample's plate with its outline open in two places, 0.5 mm
// at the top left corner and 0.02 mm (beyond the join tolerance) at the
// bottom right, a slot and a bore inside, a centre line in a chain style.
// PARTS: 30 parts in a grid, each an outline of lines and arcs (rounded,
// chamfered, with a lobe of an arc of more than half a turn) whose pieces
// are written in a shuffled order and half of them the other way round,
// with a slot, a bore and an island inside the bore, and a row of holes;
// every outline closes exactly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

#include "mxdbuild/mxd_drawing.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int outline = 1, holes = 2, centre = 3;

struct Piece {
  bool arc;
  MxdPoint3 a, b;  // a line
  MxdPoint3 c;     // an arc, anticlockwise from a0 to a1
  double r = 0, a0 = 0, a1 = 0;
};
Piece line(double x0, double y0, double x1, double y1) { return {false, {x0, y0, 0}, {x1, y1, 0}, {}, 0, 0, 0}; }
Piece arc(double cx, double cy, double r, double a0, double a1) { return {true, {}, {}, {cx, cy, 0}, r, a0, a1}; }

MxdPoint3 on(const Piece& p, double angle) { return {p.c.x + p.r * std::cos(angle), p.c.y + p.r * std::sin(angle), 0}; }

// The engine's sequence is the standard's, the same everywhere (its
// distributions are not, so none is used).
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t next() { return engine_(); }
  double between(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(next() % 1000) / 999.0; }
  bool chance() { return next() % 2 == 0; }

 private:
  std::mt19937_64 engine_;
};

// An arc's ends come from its angles; the lines that meet it start and end
// exactly there, so the outline closes exactly.
void write(MxdDrawing& d, const MxdRecordHeader& pen, const Piece& p, bool reversed) {
  if (p.arc) {
    d.circle(pen, p.c, p.r, p.a0, p.a1);
  } else if (reversed) {
    d.line(pen, p.b, p.a);
  } else {
    d.line(pen, p.a, p.b);
  }
}

// A part at (x, y), w by h: the bottom left corner rounded, the bottom
// right chamfered, the top right rounded, and on the top edge a lobe that
// is an arc of 300 degrees.
std::vector<Piece> part_outline(double x, double y, double w, double h, double r, double chamfer, double notch) {
  std::vector<Piece> p;
  const Piece bottom_left = arc(x + r, y + r, r, pi, 1.5 * pi);
  const Piece top_right = arc(x + w - r, y + h - r, r, 0, pi / 2);
  // The notch's circle sits on the top edge, its centre above it: its ends
  // on the edge are half a chord apart.
  const double cx = x + w / 2, lift = notch * std::cos(pi / 6);
  const Piece notch_arc = arc(cx, y + h + lift, notch, 1.5 * pi - 5 * pi / 6 + pi, 1.5 * pi + 5 * pi / 6 - pi);
  const MxdPoint3 bl_end = on(bottom_left, 1.5 * pi), bl_start = on(bottom_left, pi);
  const MxdPoint3 tr_start = on(top_right, 0), tr_end = on(top_right, pi / 2);
  // The outline runs over the notch's circle from its right end on the
  // edge, anticlockwise over the top, to its left end: 300 degrees.
  const MxdPoint3 n_right = on(notch_arc, notch_arc.a0), n_left = on(notch_arc, notch_arc.a1);
  p.push_back(bottom_left);
  p.push_back(line(bl_end.x, bl_end.y, x + w - chamfer, y));
  p.push_back(line(x + w - chamfer, y, x + w, y + chamfer));
  p.push_back(line(x + w, y + chamfer, tr_start.x, tr_start.y));
  p.push_back(top_right);
  p.push_back(line(tr_end.x, tr_end.y, n_right.x, n_right.y));
  p.push_back(notch_arc);
  p.push_back(line(n_left.x, n_left.y, x, y + h));
  p.push_back(line(x, y + h, bl_start.x, bl_start.y));
  return p;
}

std::vector<Piece> slot(double x, double y, double length, double r) {
  return {line(x, y - r, x + length, y - r), arc(x + length, y, r, -pi / 2, pi / 2),
          line(x + length, y + r, x, y + r), arc(x, y, r, pi / 2, 1.5 * pi)};
}

void write_broken(const char* path) {
  MxdDrawing d;
  d.layer(outline, "OUTLINE", 1).layer(holes, "HOLES", 1).layer(centre, "CENTRE", 1);
  const MxdRecordHeader edge{.layer = outline, .colour = 1};
  // The plate of the sample, its top left corner 0.5 short and its bottom
  // right corner 0.02 apart.
  d.line(edge, {10, 0, 0}, {110, 0, 0})
      .circle(edge, {110.02, 10, 0}, 10, 1.5 * pi, 0)
      .line(edge, {120.02, 10, 0}, {120.02, 70, 0})
      .line(edge, {120.02, 70, 0}, {110, 80, 0})
      .line(edge, {110, 80, 0}, {10, 80, 0})
      .circle(edge, {10, 70, 0}, 10, pi / 2, pi)
      .line(edge, {0, 69.5, 0}, {0, 10, 0})
      .circle(edge, {10, 10, 0}, 10, pi, 1.5 * pi);
  d.circle(edge, {45, 40, 0}, 5);
  for (const Piece& p : slot(70, 40, 20, 5)) write(d, edge, p, false);
  d.line({.layer = centre, .colour = 4, .style = mxd::style_chain}, {25, 40, 0}, {65, 40, 0});
  d.hole_group({.layer = holes, .colour = 2}, 6.6, {{10, 10, 0}, {110, 10, 0}, {110, 70, 0}, {10, 70, 0}});
  d.build().write_file(path);
}

void write_parts(const char* path) {
  MxdDrawing d;
  d.layer(outline, "OUTLINE", 1).layer(holes, "HOLES", 1);
  const MxdRecordHeader edge{.layer = outline, .colour = 1};
  Random random(25);
  std::vector<std::pair<Piece, bool>> all;
  std::vector<MxdPoint3> drill;
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 6; ++col) {
      const double x = col * 200.0, y = row * 150.0;
      const double w = random.between(120, 180), h = random.between(90, 130);
      const double r = random.between(5, 20), chamfer = random.between(5, 15), notch = random.between(4, 10);
      for (const Piece& p : part_outline(x, y, w, h, r, chamfer, notch)) all.push_back({p, random.chance()});
      for (const Piece& p : slot(x + 20, y + 25, random.between(20, 40), random.between(3, 6)))
        all.push_back({p, random.chance()});
      // A bore, and an island in it: a square turned 45 degrees.
      const double bx = x + w * 0.7, by = y + h * 0.5;
      all.push_back({arc(bx, by, 15, 0, 0), false});  // equal angles: a full circle
      const double s = 6;
      all.push_back({line(bx, by - s, bx + s, by), random.chance()});
      all.push_back({line(bx + s, by, bx, by + s), random.chance()});
      all.push_back({line(bx, by + s, bx - s, by), random.chance()});
      all.push_back({line(bx - s, by, bx, by - s), random.chance()});
      for (int k = 0; k < 3; ++k) drill.push_back({x + 15 + k * 12.0, y + h - 20, 0});
    }
  // Shuffled, so that no outline is written in order.
  for (std::size_t i = all.size(); i > 1; --i) std::swap(all[i - 1], all[random.next() % i]);
  for (const auto& [piece, reversed] : all) write(d, edge, piece, reversed);
  d.hole_group({.layer = holes, .colour = 2}, 5.5, drill);
  d.build().write_file(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: write_contour_drawings BROKEN.mxd PARTS.mxd\n";
    return 2;
  }
  try {
    write_broken(argv[1]);
    write_parts(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "write_contour_drawings: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
