#include "convert/contours/geometry.h"

namespace mxd {

SegmentArc arc_of_segment(Vec2 a, Vec2 b, double bulge) {
  SegmentArc arc;
  const double chord = distance(a, b);
  if (bulge == 0 || chord == 0) return arc;
  arc.sweep = sweep_of_bulge(bulge);
  arc.radius = chord / (2 * std::fabs(std::sin(arc.sweep / 2)));
  // The arc's mid point lies off the chord on its right for an anticlockwise
  // arc; the centre is a radius back from it.
  const Vec2 d = b - a;
  const Vec2 right{d.y / chord, -d.x / chord};
  const Vec2 mid = segment_mid_point(a, b, bulge);
  const double side = bulge > 0 ? 1.0 : -1.0;
  arc.centre = mid - (side * arc.radius) * right;
  return arc;
}

Vec2 segment_mid_point(Vec2 a, Vec2 b, double bulge) {
  // The sagitta is bulge times half the chord, square to it.
  const Vec2 d = b - a;
  return 0.5 * (a + b) + (bulge / 2) * Vec2{d.y, -d.x};
}

double segment_length(Vec2 a, Vec2 b, double bulge) {
  if (bulge == 0) return distance(a, b);
  const SegmentArc arc = arc_of_segment(a, b, bulge);
  return arc.radius * std::fabs(arc.sweep);
}

double segment_area(Vec2 a, Vec2 b, double bulge) {
  double area = cross(a, b) / 2;
  if (bulge != 0) {
    const SegmentArc arc = arc_of_segment(a, b, bulge);
    area += arc.radius * arc.radius / 2 * (arc.sweep - std::sin(arc.sweep));
  }
  return area;
}

double polyline_length(const Vertex* v, std::size_t n, bool closed) {
  double total = 0;
  const std::size_t segments = closed ? n : (n == 0 ? 0 : n - 1);
  for (std::size_t i = 0; i < segments; ++i) total += segment_length(v[i].at, v[(i + 1) % n].at, v[i].bulge);
  return total;
}

double polyline_area(const Vertex* v, std::size_t n) {
  // Taken about the first vertex: the triangles of far-off drawings lose no digits.
  if (n == 0) return 0;
  const Vec2 o = v[0].at;
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) total += segment_area(v[i].at - o, v[(i + 1) % n].at - o, v[i].bulge);
  return total;
}

bool inside_polyline(Vec2 p, const Vertex* v, std::size_t n) {
  // The parity of the chords' polygon, flipped by each circular segment
  // between a chord and its arc that holds p.
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = v[i].at, b = v[(i + 1) % n].at;
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (x > p.x) inside = !inside;
    }
    if (v[i].bulge != 0) {
      const SegmentArc arc = arc_of_segment(a, b, v[i].bulge);
      const double side = cross(b - a, p - a);
      const bool bulge_side = v[i].bulge > 0 ? side < 0 : side > 0;
      if (bulge_side && distance(p, arc.centre) < arc.radius) inside = !inside;
    }
  }
  return inside;
}

Vec2 segment_tangent(Vec2 a, Vec2 b, double bulge, bool at_start) {
  const Vec2 d = b - a;
  const double chord = length(d);
  if (chord == 0) return {};
  const Vec2 u = (1 / chord) * d;
  if (bulge == 0) return u;
  // The tangent turns from the chord by half the sweep, away at the start
  // and back at the end.
  const double half = sweep_of_bulge(bulge) / 2 * (at_start ? -1 : 1);
  const double c = std::cos(half), s = std::sin(half);
  return {u.x * c - u.y * s, u.x * s + u.y * c};
}

}  // namespace mxd
