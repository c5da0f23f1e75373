// Contours for CAM programs: the lines, arcs and polylines of a drawing
// chained end to end into closed contours and open chains, full circles as
// contours of their own, and the closed ones nested and turned so that
// outer contours run anticlockwise and those inside another clockwise.
// Plain geometry in, plain geometry out: no model, no writer.
//
// The rules, all of them deterministic:
// - Only pieces of one group (a layer) chain. Two ends of a group closer
//   than the join tolerance are joined, and so are ends joined to a common
//   one; the joined ends meet at their mean (the midpoint of two).
// - A piece whose ends join each other and whose length is within the
//   tolerance is too short to chain: it is left out and counted.
// - Chains start at the pieces in the order they were added: each unused
//   piece in turn is followed forward from its end, then backward from its
//   start. A chain is closed when it comes back to where it started.
// - Where three or more pieces meet, the chain goes on along the unused
//   piece that turns least from the direction it arrives in (the smaller
//   piece index when two turn as little); the place is listed.
// - The contours come in the order of their first piece: a closed contour
//   starts where its first piece starts.
// - Nesting: a closed contour lies inside another when a point of it (the
//   middle of its first segment) does and the other is the larger. Depth 0
//   contours run anticlockwise, depth 1 clockwise, depth 2 anticlockwise
//   again, and so on, over all groups together.
//
// Every look-up of ends goes through a grid of cells as wide as the
// tolerance, holding the ends sorted by cell, never through a comparison of
// every pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/contours/geometry.h"

namespace mxd {

class ContourPieces {
 public:
  enum class Kind : std::uint8_t { kLine, kArc, kPolyline, kCircle };

  // `id` is the caller's, given back in the contours; `group` the layer.
  void add_line(std::uint32_t group, std::size_t id, Vec2 start, Vec2 end);
  // Anticlockwise from start_angle through sweep (0, 2 pi]; a sweep of a
  // full turn is a circle starting at start_angle.
  void add_arc(std::uint32_t group, std::size_t id, Vec2 centre, double radius, double start_angle, double sweep);
  void add_circle(std::uint32_t group, std::size_t id, Vec2 centre, double radius);
  void add_polyline(std::uint32_t group, std::size_t id, const Vec2* points, std::size_t n);

  std::size_t size() const { return pieces_.size(); }
  void reserve(std::size_t n) { pieces_.reserve(n); }

  struct Piece {
    Kind kind = Kind::kLine;
    std::uint32_t group = 0;
    std::size_t id = 0;
    // Lines and polylines: their points in points_ from `first`, `num`
    // of them; arcs and circles: centre, radius, start, sweep.
    std::size_t first = 0, num = 0;
    Vec2 centre;
    double radius = 0, start_angle = 0, sweep = 0;
  };
  const Piece& piece(std::size_t i) const { return pieces_[i]; }
  const std::vector<Vec2>& points() const { return points_; }

  // The piece's first and last point, and its direction of travel there.
  Vec2 start(std::size_t i) const;
  Vec2 end(std::size_t i) const;
  Vec2 start_tangent(std::size_t i) const;
  Vec2 end_tangent(std::size_t i) const;
  double length(std::size_t i) const;

 private:
  static Piece made(Kind kind, std::uint32_t group, std::size_t id);
  std::vector<Piece> pieces_;
  std::vector<Vec2> points_;
};

// A piece in a contour, as the contour runs through it.
struct PieceUse {
  std::size_t id;
  bool reversed;
};

struct Contour {
  std::uint32_t group = 0;
  bool closed = false;
  bool circle = false;  // a full circle, of two half-circle segments
  // Closed: the area enclosed, positive anticlockwise, and how many closed
  // contours it lies in.
  double area = 0;
  double length = 0;
  unsigned depth = 0;
  std::size_t first_vertex = 0, num_vertices = 0;  // in Contours::vertices
  std::size_t first_use = 0, num_uses = 0;         // in Contours::uses
};

// A point where three or more ends of a group meet.
struct Meeting {
  std::uint32_t group = 0;
  Vec2 at;
  std::size_t num_pieces = 0;
};

struct Contours {
  std::vector<Contour> contours;
  // A closed contour's vertices do not repeat the first at the end.
  std::vector<Vertex> vertices;
  std::vector<PieceUse> uses;
  std::vector<Meeting> meetings;  // by group, then in the order of the grid (x, then y)
  std::vector<std::size_t> too_short;  // ids of pieces left out

  const Vertex* vertices_of(const Contour& c) const { return vertices.data() + c.first_vertex; }
  const PieceUse* uses_of(const Contour& c) const { return uses.data() + c.first_use; }
};

// The tolerance is in the pieces' units, more than 0.
Contours build_contours(const ContourPieces& pieces, double join_tolerance);

// Gives every closed contour its depth and turns it to the direction its
// depth asks for (the vertices, the uses and the sign of the area).
void nest_contours(Contours& contours);

// The place where a contour is tested against others: the middle of its
// first segment.
Vec2 contour_probe(const Contours& contours, const Contour& c);

}  // namespace mxd
