// The contour building on plain geometry: chaining, joining within the
// tolerance, nesting and direction, meetings, bulges, crossings and gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "convert/contours/checks.h"
#include "convert/contours/contours.h"

namespace mxd {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double tolerance = 0.01;

// A piece to add, so that tests can shuffle and reverse them.
struct Shape {
  enum Kind { kLine, kArc } kind;
  Vec2 a, b;           // line
  Vec2 centre;         // arc
  double radius = 0, start = 0, sweep = 0;
};
Shape line(Vec2 a, Vec2 b) { return {Shape::kLine, a, b, {}, 0, 0, 0}; }
Shape arc(Vec2 c, double r, double start, double sweep) { return {Shape::kArc, {}, {}, c, r, start, sweep}; }

// An arc the other way round is the same arc: it is given anticlockwise
// from its other end.
Shape reversed(const Shape& s) {
  if (s.kind == Shape::kLine) return line(s.b, s.a);
  return s;
}

void add(ContourPieces& pieces, const Shape& s, std::size_t id, std::uint32_t group = 0) {
  if (s.kind == Shape::kLine)
    pieces.add_line(group, id, s.a, s.b);
  else
    pieces.add_arc(group, id, s.centre, s.radius, s.start, s.sweep);
}

// A 100 x 60 outline with rounded corners of radius 10 at (x0, y0), as the
// plate has it, drawn anticlockwise or not.
std::vector<Shape> rounded_rectangle(double x0, double y0, double w, double h, double r) {
  return {line({x0 + r, y0}, {x0 + w - r, y0}),
          arc({x0 + w - r, y0 + r}, r, -pi / 2, pi / 2),
          line({x0 + w, y0 + r}, {x0 + w, y0 + h - r}),
          arc({x0 + w - r, y0 + h - r}, r, 0, pi / 2),
          line({x0 + w - r, y0 + h}, {x0 + r, y0 + h}),
          arc({x0 + r, y0 + h - r}, r, pi / 2, pi / 2),
          line({x0, y0 + h - r}, {x0, y0 + r}),
          arc({x0 + r, y0 + r}, r, pi, pi / 2)};
}

double rounded_area(double w, double h, double r) { return w * h - (4 - pi) * r * r; }
double rounded_length(double w, double h, double r) { return 2 * (w - 2 * r) + 2 * (h - 2 * r) + 2 * pi * r; }

bool near_relative(double a, double b, double relative) { return std::fabs(a - b) <= relative * std::fabs(b); }

TEST(BuildContours, ShuffledAndReversedPiecesChainIntoTheSameClosedContour) {
  const std::vector<Shape> outline = rounded_rectangle(0, 0, 100, 60, 10);
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::size_t> order(outline.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), random);
    ContourPieces pieces;
    for (std::size_t k : order) add(pieces, random() % 2 ? reversed(outline[k]) : outline[k], k);
    Contours c = build_contours(pieces, tolerance);
    nest_contours(c);
    ASSERT_EQ(c.contours.size(), 1u);
    const Contour& only = c.contours[0];
    EXPECT_TRUE(only.closed);
    EXPECT_EQ(only.num_uses, outline.size());
    EXPECT_EQ(only.num_vertices, outline.size());
    EXPECT_TRUE(near_relative(only.area, rounded_area(100, 60, 10), 1e-12));
    EXPECT_TRUE(near_relative(only.length, rounded_length(100, 60, 10), 1e-12));
    // It starts where its first piece, as added, starts.
    EXPECT_LT(distance(c.vertices_of(only)[0].at, pieces.start(0)), 1e-12);
    std::set<std::size_t> ids;
    for (std::size_t k = 0; k < only.num_uses; ++k) ids.insert(c.uses_of(only)[k].id);
    EXPECT_EQ(ids.size(), outline.size());
  }
}

TEST(BuildContours, EndsJustWithinTheToleranceJoinAndJustBeyondDoNot) {
  struct Case {
    const char* name;
    double gap;
    bool closes;
  };
  const Case cases[] = {{"WellWithin", 0.001, true}, {"JustUnder", 0.0099, true}, {"JustOver", 0.0101, false},
                        {"WellBeyond", 0.5, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ContourPieces pieces;
    // A triangle whose last corner is a gap apart.
    pieces.add_line(0, 0, {0, 0}, {50, 0});
    pieces.add_line(0, 1, {50, 0}, {0, 40});
    pieces.add_line(0, 2, {0, 40}, {0, k.gap});
    const Contours c = build_contours(pieces, tolerance);
    ASSERT_EQ(c.contours.size(), 1u);
    EXPECT_EQ(c.contours[0].closed, k.closes);
    if (k.closes) {
      // Joined at the midpoint of the two ends.
      EXPECT_DOUBLE_EQ(c.vertices_of(c.contours[0])[0].at.y, k.gap / 2);
    } else {
      const std::vector<ChainGaps> gaps = open_end_gaps(c);
      ASSERT_TRUE(gaps[0].at_start.found);
      EXPECT_NEAR(gaps[0].at_start.size, k.gap, 1e-12);
      EXPECT_NEAR(gaps[0].at_end.size, k.gap, 1e-12);
    }
  }
}

TEST(NestContours, OutlineHoleAndIslandRunByTheirDepth) {
  ContourPieces pieces;
  std::size_t id = 0;
  // The island first and drawn clockwise, the outline last: the order and
  // the drawn direction must not matter.
  std::vector<Shape> island = rounded_rectangle(40, 25, 20, 10, 2);
  for (const Shape& s : island) add(pieces, reversed(s), id++);
  pieces.add_circle(0, id++, {50, 30}, 20);  // the hole, round the island
  for (const Shape& s : rounded_rectangle(0, 0, 100, 60, 10)) add(pieces, s, id++, 1);
  Contours c = build_contours(pieces, tolerance);
  nest_contours(c);
  ASSERT_EQ(c.contours.size(), 3u);
  const Contour &inner = c.contours[0], &hole = c.contours[1], &outer = c.contours[2];
  EXPECT_EQ(outer.depth, 0u);
  EXPECT_GT(outer.area, 0);  // anticlockwise
  EXPECT_EQ(hole.depth, 1u);
  EXPECT_TRUE(hole.circle);
  EXPECT_LT(hole.area, 0);  // clockwise
  EXPECT_NEAR(hole.area, -pi * 400, 1e-9);
  EXPECT_EQ(inner.depth, 2u);
  EXPECT_GT(inner.area, 0);
  // The area the vertices give is the one kept.
  for (const Contour& k : c.contours) EXPECT_DOUBLE_EQ(polyline_area(c.vertices_of(k), k.num_vertices), k.area);
}

TEST(BuildContours, AFullCircleIsAContourOfTwoHalfCircles) {
  ContourPieces pieces;
  pieces.add_circle(3, 42, {10, 20}, 5);
  pieces.add_arc(3, 43, {0, 0}, 2, 1.0, 2 * pi);  // an arc of a whole turn is a circle too
  const Contours c = build_contours(pieces, tolerance);
  ASSERT_EQ(c.contours.size(), 2u);
  const Contour& circle = c.contours[0];
  EXPECT_TRUE(circle.closed && circle.circle);
  ASSERT_EQ(circle.num_vertices, 2u);
  const Vertex* v = c.vertices_of(circle);
  EXPECT_EQ(v[0].bulge, 1.0);
  EXPECT_EQ(v[1].bulge, 1.0);
  EXPECT_DOUBLE_EQ(v[0].at.x, 15);
  EXPECT_DOUBLE_EQ(v[1].at.x, 5);
  EXPECT_NEAR(circle.area, pi * 25, 1e-12);
  EXPECT_NEAR(circle.length, 2 * pi * 5, 1e-12);
  EXPECT_EQ(c.uses_of(circle)[0].id, 42u);
  EXPECT_EQ(c.vertices_of(c.contours[1])[0].at.x, 2 * std::cos(1.0));
}

TEST(BuildContours, ThreePiecesAtOnePointTakeTheSmallestTurnAndTheMeetingIsListed) {
  ContourPieces pieces;
  // Arriving along +x at (10, 0): straight on (0 turn), up (90) or back
  // down to the right (135).
  pieces.add_line(0, 0, {0, 0}, {10, 0});
  pieces.add_line(0, 1, {10, 0}, {10, 10});
  pieces.add_line(0, 2, {10, 0}, {20, 0});
  pieces.add_line(0, 3, {10, 0}, {0, -10});
  const Contours c = build_contours(pieces, tolerance);
  ASSERT_EQ(c.meetings.size(), 1u);
  EXPECT_EQ(c.meetings[0].num_pieces, 4u);
  EXPECT_EQ(c.meetings[0].at.x, 10);
  ASSERT_GE(c.contours.size(), 1u);
  // The first chain runs from (0, 0) over (10, 0) to (20, 0): straight on
  // rather than up (90 degrees) or down (135).
  const Contour& first = c.contours[0];
  ASSERT_EQ(first.num_uses, 2u);
  std::vector<std::size_t> ids{c.uses_of(first)[0].id, c.uses_of(first)[1].id};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::size_t>{0, 2}));
  // The next, from piece 1, arrives down at (10, 0) and turns less onto 3.
  ASSERT_EQ(c.contours.size(), 2u);
  ASSERT_EQ(c.contours[1].num_uses, 2u);
  EXPECT_EQ(c.uses_of(c.contours[1])[0].id, 3u);
  EXPECT_TRUE(c.uses_of(c.contours[1])[0].reversed);
  EXPECT_EQ(c.uses_of(c.contours[1])[1].id, 1u);
}

TEST(BuildContours, BulgesRebuildTheArcsTheyStandFor) {
  // Arcs of less and more than half a turn, each way round.
  const double sweeps[] = {0.3, pi / 2, pi - 0.01, pi + 0.01, 1.5 * pi, 2 * pi - 0.05};
  for (double sweep : sweeps)
    for (bool turned : {false, true}) {
      SCOPED_TRACE(sweep);
      SCOPED_TRACE(turned);
      const Vec2 centre{12.5, -7.25};
      const double radius = 33.3, start = 0.7;
      ContourPieces pieces;
      pieces.add_arc(0, 0, centre, radius, start, sweep);
      // A line closing the arc's chord, so that the arc is run both ways.
      const Vec2 a{centre.x + radius * std::cos(start), centre.y + radius * std::sin(start)};
      const Vec2 b{centre.x + radius * std::cos(start + sweep), centre.y + radius * std::sin(start + sweep)};
      if (turned)
        pieces.add_line(0, 1, a, b);
      else
        pieces.add_line(0, 1, b, a);
      Contours c = build_contours(pieces, tolerance);
      if (turned) nest_contours(c);
      ASSERT_EQ(c.contours.size(), 1u);
      const Contour& k = c.contours[0];
      const Vertex* v = c.vertices_of(k);
      std::size_t arc_at = v[0].bulge != 0 ? 0 : 1;
      const Vertex from = v[arc_at], to = v[(arc_at + 1) % 2];
      const bool forward = from.bulge > 0;
      // End points, mid point and radius of the segment's own arc.
      const Vec2 want_from = forward ? a : b, want_to = forward ? b : a;
      const double scale = radius;
      EXPECT_LE(distance(from.at, want_from), 1e-9 * scale);
      EXPECT_LE(distance(to.at, want_to), 1e-9 * scale);
      const SegmentArc got = arc_of_segment(from.at, to.at, from.bulge);
      EXPECT_TRUE(near_relative(got.radius, radius, 1e-9));
      EXPECT_LE(distance(got.centre, centre), 1e-9 * scale);
      EXPECT_TRUE(near_relative(std::fabs(got.sweep), sweep, 1e-9));
      const Vec2 mid = segment_mid_point(from.at, to.at, from.bulge);
      const Vec2 want_mid{centre.x + radius * std::cos(start + sweep / 2), centre.y + radius * std::sin(start + sweep / 2)};
      EXPECT_LE(distance(mid, want_mid), 1e-9 * scale);
      EXPECT_TRUE(near_relative(k.length, radius * sweep + distance(a, b), 1e-9));
    }
}

TEST(BuildContours, PiecesOfOtherGroupsDoNotJoinAndShortPiecesAreLeftOut) {
  ContourPieces pieces;
  pieces.add_line(0, 0, {0, 0}, {10, 0});
  pieces.add_line(1, 1, {10, 0}, {20, 0});
  pieces.add_line(0, 2, {5, 5}, {5.001, 5});
  const Contours c = build_contours(pieces, tolerance);
  EXPECT_EQ(c.contours.size(), 2u);
  EXPECT_EQ(c.too_short, std::vector<std::size_t>{2});
}

TEST(FindCrossings, CrossingsAndTouchesAreFoundButJoinedEndsAreNot) {
  ContourPieces pieces;
  pieces.add_line(0, 0, {0, 0}, {10, 10});
  pieces.add_line(0, 1, {0, 10}, {10, 0});  // crosses 0 at (5, 5)
  pieces.add_line(0, 2, {10, 10}, {20, 10});  // joined to 0 at its end
  pieces.add_arc(0, 3, {15, 10}, 2, 0, pi);  // crosses 2 at (13, 10) and (17, 10)
  pieces.add_line(1, 4, {0, 10}, {10, 0});  // another layer
  const Crossings found = find_crossings(pieces, tolerance);
  EXPECT_TRUE(found.complete);
  ASSERT_EQ(found.found.size(), 3u);
  EXPECT_NEAR(found.found[0].at.x, 5, 1e-12);
  EXPECT_NEAR(found.found[1].at.x, 13, 1e-12);
  EXPECT_NEAR(found.found[2].at.x, 17, 1e-12);
  EXPECT_EQ(found.found[1].first_id, 2u);
  EXPECT_EQ(found.found[1].second_id, 3u);
}

TEST(FindCrossings, ABudgetOfPairsBoundsTheWork) {
  ContourPieces pieces;
  for (int i = 0; i < 200; ++i) pieces.add_line(0, static_cast<std::size_t>(i), {0, i * 0.1}, {100, 50 - i * 0.1});
  const Crossings all = find_crossings(pieces, tolerance);
  EXPECT_TRUE(all.complete);
  EXPECT_EQ(all.found.size(), 200u * 199 / 2);
  const Crossings some = find_crossings(pieces, tolerance, 1000);
  EXPECT_FALSE(some.complete);
  EXPECT_LE(some.found.size(), 1000u);
}

TEST(OpenEndGaps, EachEndFindsTheNearestOtherOpenEnd) {
  ContourPieces pieces;
  // An outline broken in two places: two chains, two gaps of 0.5 and 2.
  pieces.add_line(0, 0, {0, 0}, {50, 0});
  pieces.add_line(0, 1, {50, 0}, {50, 30});
  pieces.add_line(0, 2, {50, 30.5}, {0, 30.5});
  pieces.add_line(0, 3, {0, 30.5}, {0, 2});
  const Contours c = build_contours(pieces, tolerance);
  ASSERT_EQ(c.contours.size(), 2u);
  const std::vector<ChainGaps> gaps = open_end_gaps(c);
  std::vector<double> sizes{gaps[0].at_start.size, gaps[0].at_end.size, gaps[1].at_start.size, gaps[1].at_end.size};
  std::sort(sizes.begin(), sizes.end());
  EXPECT_NEAR(sizes[0], 0.5, 1e-12);
  EXPECT_NEAR(sizes[1], 0.5, 1e-12);
  EXPECT_NEAR(sizes[2], 2, 1e-12);
  EXPECT_NEAR(sizes[3], 2, 1e-12);
}

TEST(InsidePolyline, PointsInsideAndOutsideArcsAreTold) {
  // A half disk of radius 10 over the x axis: the chord along the axis,
  // the arc above.
  const Vertex half[] = {{{10, 0}, 1.0}, {{-10, 0}, 0.0}};
  EXPECT_TRUE(inside_polyline({0, 5}, half, 2));
  EXPECT_TRUE(inside_polyline({0, 9.9}, half, 2));
  EXPECT_FALSE(inside_polyline({0, 10.1}, half, 2));
  EXPECT_FALSE(inside_polyline({0, -1}, half, 2));
  EXPECT_NEAR(polyline_area(half, 2), pi * 50, 1e-12);
}

}  // namespace
}  // namespace mxd
