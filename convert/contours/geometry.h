// Plane geometry of contours: points, and polylines whose segments are
// straight or circular arcs given by their bulge, the tangent of a quarter
// of the arc's sweep (positive anticlockwise), as DXF polylines carry them.
#pragma once

#include <cmath>
#include <cstddef>

namespace mxd {

struct Vec2 {
  double x = 0;
  double y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(double k, Vec2 a) { return {k * a.x, k * a.y}; }
inline double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
// Coordinates stay far below the square root of the largest double
// (drawing.h's coordinate_limit), so no hypot is needed.
inline double length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline double distance(Vec2 a, Vec2 b) { return length(b - a); }
inline bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }

// A polyline vertex: the bulge is of the segment that starts here.
struct Vertex {
  Vec2 at;
  double bulge = 0;
};

// The bulge of an arc that sweeps `sweep` radians (negative clockwise).
inline double bulge_of_sweep(double sweep) { return std::tan(sweep / 4); }
inline double sweep_of_bulge(double bulge) { return 4 * std::atan(bulge); }

// The circle a bulged segment from a to b lies on; a bulge of 0 has none
// (radius 0).
struct SegmentArc {
  Vec2 centre;
  double radius = 0;
  double sweep = 0;  // signed
};
SegmentArc arc_of_segment(Vec2 a, Vec2 b, double bulge);

// The point halfway along the segment from a to b.
Vec2 segment_mid_point(Vec2 a, Vec2 b, double bulge);
double segment_length(Vec2 a, Vec2 b, double bulge);
// What the segment adds to a closed polyline's signed area: the triangle
// from the origin and the circular segment between chord and arc.
double segment_area(Vec2 a, Vec2 b, double bulge);

// Of the polyline through `n` vertices, closed back to the first or not;
// the area is signed, positive anticlockwise, and only means something for
// a closed one.
double polyline_length(const Vertex* vertices, std::size_t n, bool closed);
double polyline_area(const Vertex* vertices, std::size_t n);

// Whether p lies inside the closed polyline (by the parity of its winding:
// a point on the boundary may fall either way, always the same way).
bool inside_polyline(Vec2 p, const Vertex* vertices, std::size_t n);

// The direction of travel along the segment as it leaves a (at_start) or
// reaches b; unit length, or zero for a segment of no length.
Vec2 segment_tangent(Vec2 a, Vec2 b, double bulge, bool at_start);

}  // namespace mxd
