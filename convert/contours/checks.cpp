/*
 * Finds the points where pieces of one group cross or touch, and measures how far the open ends of
 * chains lie from one another. find_crossings breaks the pieces into segments and arcs with boxes,
 * files them in a CellGrid under their group, and lets meet work out the shared points of pairs in
 * one cell. Points near an end of both pieces are dropped; the rest are counted, kept up to a
 * limit and sorted. open_end_gaps works apart from this: it builds one PointTree per group and
 * asks it for the neighbour of each open end.
 */
#include "convert/contours/checks.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "convert/contours/grid.h"

namespace mxd {

namespace {

constexpr double two_pi = 6.283185307179586;

// A straight segment or an arc of a piece.
struct Primitive {
  // An index into the ContourPieces, not the caller's id; the id is looked up when a crossing is
  // recorded.
  std::size_t piece = 0;
  std::uint32_t group = 0;
  bool arc = false;
  Vec2 a, b;  // a segment's ends
  Vec2 centre;
  // Angles are in radians, and the sweep runs anticlockwise from start, so on_arc expects it to be
  // positive.
  double radius = 0, start = 0, sweep = 0;
  Vec2 min, max;  // its box
};

std::vector<Primitive> primitives_of(const ContourPieces& pieces) {
  std::vector<Primitive> out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const ContourPieces::Piece& p = pieces.piece(i);
    if (p.kind == ContourPieces::Kind::kArc || p.kind == ContourPieces::Kind::kCircle) {
      Primitive q;
      q.piece = i;
      q.group = p.group;
      q.arc = true;
      q.centre = p.centre;
      q.radius = p.radius;
      q.start = p.start_angle;
      q.sweep = p.sweep;
      // The box of the whole circle, even for a short arc. It can be too large but not too small,
      // so it costs some extra tests and loses no crossing.
      q.min = p.centre - Vec2{p.radius, p.radius};
      q.max = p.centre + Vec2{p.radius, p.radius};
      out.push_back(q);
      continue;
    }
    const Vec2* v = pieces.points().data() + p.first;
    // A polyline of n points gives n - 1 segments; one of a single point gives none and so crosses
    // nothing.
    for (std::size_t k = 1; k < p.num; ++k) {
      Primitive q;
      q.piece = i;
      q.group = p.group;
      q.a = v[k - 1];
      q.b = v[k];
      q.min = {std::min(q.a.x, q.b.x), std::min(q.a.y, q.b.y)};
      q.max = {std::max(q.a.x, q.b.x), std::max(q.a.y, q.b.y)};
      out.push_back(q);
    }
  }
  return out;
}

// Looks at the angle alone, so p must already lie on the arc's circle. For a start of 4.712 and a
// sweep of 3.142, a point at angle 0 gives t = -4.712, wrapped to 1.571, which is within the
// sweep.
bool on_arc(const Primitive& arc, Vec2 p, double slack) {
  if (arc.sweep >= two_pi) return true;
  double t = std::fmod(std::atan2(p.y - arc.centre.y, p.x - arc.centre.x) - arc.start, two_pi);
  if (t < 0) t += two_pi;
  // A distance along the circle turned into an angle: 0.01 at radius 2 is 0.005 radians.
  const double slack_angle = slack / arc.radius;
  // A point just short of the start has a t close to a full turn, not close to 0, so the slack
  // before the start needs its own test.
  return t <= arc.sweep + slack_angle || t >= two_pi - slack_angle;
}

// Where the points of two primitives meet: none, one or two; an overlap
// gives its first point.
void meet(const Primitive& p, const Primitive& q, double tolerance, std::vector<Vec2>& out) {
  if (!p.arc && !q.arc) {
    // Solves p.a + t * r = q.a + u * s. For p from (0, 0) to (4, 0) and q from (1, -1) to (1, 1),
    // denom is 8, t is 2 / 8 and u is 4 / 8, so they meet at (1, 0).
    const Vec2 r = p.b - p.a, s = q.b - q.a;
    const double denom = cross(r, s);
    const double lr = length(r), ls = length(s);
    if (lr == 0 || ls == 0) return;
    // denom is lr * ls times the sine of the angle between the segments, so the limit holds for
    // that sine whatever the lengths.
    if (std::fabs(denom) <= 1e-12 * lr * ls) {
      // Parallel: along each other when q's ends lie on p's line.
      if (std::fabs(cross(r, q.a - p.a)) > tolerance * lr) return;
      // Where q's ends fall along p, as fractions of p. With p 10 long and q running from 12 back
      // to 6, they are 1.2 and 0.6; clamped to p the overlap is 0.6 to 1, which is 4 long and
      // begins at 6. Segments in line that merely touch end to end have no such length and give no
      // point.
      const double t0 = dot(q.a - p.a, r) / (lr * lr), t1 = dot(q.b - p.a, r) / (lr * lr);
      const double lo = std::max(0.0, std::min(t0, t1)), hi = std::min(1.0, std::max(t0, t1));
      if ((hi - lo) * lr > tolerance) out.push_back(p.a + lo * r);
      return;
    }
    const double t = cross(q.a - p.a, s) / denom, u = cross(q.a - p.a, r) / denom;
    // The tolerance as a fraction of each segment, so that both may be overrun by the same
    // distance.
    const double et = tolerance / lr, eu = tolerance / ls;
    if (t >= -et && t <= 1 + et && u >= -eu && u <= 1 + eu) out.push_back(p.a + t * r);
    return;
  }
  if (p.arc != q.arc) {
    const Primitive& seg = p.arc ? q : p;
    const Primitive& arc = p.arc ? p : q;
    const Vec2 d = seg.b - seg.a;
    const double l = length(d);
    if (l == 0) return;
    const Vec2 u = (1 / l) * d;
    const Vec2 f = seg.a - arc.centre;
    const double along = -dot(f, u);               // the foot of the centre on the line
    const double off2 = dot(f, f) - along * along;  // its distance squared
    const double r2 = arc.radius * arc.radius;
    // The square of radius plus tolerance, without its tiny last term. A line that passes just
    // outside the circle stays in, and half then becomes 0, so it touches at the foot.
    if (off2 > r2 + 2 * tolerance * arc.radius) return;
    const double half = std::sqrt(std::max(0.0, r2 - off2));
    for (double t : {along - half, along + half}) {
      if (t < -tolerance || t > l + tolerance) continue;
      const Vec2 at = seg.a + t * u;
      if (on_arc(arc, at, tolerance)) out.push_back(at);
      // A touching line has both solutions at the foot; stopping here keeps the point from being
      // given twice.
      if (half == 0) break;
    }
    return;
  }
  const Vec2 d = q.centre - p.centre;
  const double l = length(d);
  if (l <= tolerance && std::fabs(p.radius - q.radius) <= tolerance) {
    // One circle: the arcs overlap where an end of one lies on the other.
    for (const auto& [a, b] : {std::pair{&p, &q}, std::pair{&q, &p}})
      for (double angle : {a->start, a->start + a->sweep}) {
        // The first arc end found on the other arc stands for the whole overlap. Arcs that merely
        // follow each other round the circle give their joint here too, which find_crossings then
        // drops as an end of both.
        const Vec2 at{a->centre.x + a->radius * std::cos(angle), a->centre.y + a->radius * std::sin(angle)};
        if (on_arc(*b, at, tolerance)) {
          out.push_back(at);
          return;
        }
      }
    return;
  }
  // No common point when the circles lie too far apart or one lies inside the other. The test for
  // 0 also keeps the divisions by l below valid.
  if (l == 0 || l > p.radius + q.radius + tolerance || l < std::fabs(p.radius - q.radius) - tolerance) return;
  // The distance from p's centre to the chord the circles share, with h half that chord. Two radii
  // of 5 with centres 6 apart give a = 36 / 12 = 3 and h = 4.
  const double a = (p.radius * p.radius - q.radius * q.radius + l * l) / (2 * l);
  const double h = std::sqrt(std::max(0.0, p.radius * p.radius - a * a));
  const Vec2 u = (1 / l) * d;
  const Vec2 foot = p.centre + a * u;
  for (double side : {-1.0, 1.0}) {
    const Vec2 at = foot + (side * h) * Vec2{-u.y, u.x};
    if (on_arc(p, at, tolerance) && on_arc(q, at, tolerance)) out.push_back(at);
    if (h == 0) break;
  }
}

bool near_an_end(const ContourPieces& pieces, std::size_t i, Vec2 p, double tolerance) {
  return distance(pieces.start(i), p) <= tolerance || distance(pieces.end(i), p) <= tolerance;
}

}  // namespace

Crossings find_crossings(const ContourPieces& pieces, double tolerance, std::size_t most_pairs,
                         std::size_t most_kept) {
  // A group without a crossing gets no entry in num_found, because entries are made when a point
  // is counted.
  Crossings result;
  const std::vector<Primitive> prims = primitives_of(pieces);
  if (prims.empty()) return result;
  if (most_pairs == 0) most_pairs = 16 * pieces.size() + 1000000;

  // Cells about the size of the average primitive, larger while the
  // primitives would be filed under too many.
  double sum = 0;
  for (const Primitive& q : prims) sum += std::max(q.max.x - q.min.x, q.max.y - q.min.y);
  const double count = static_cast<double>(prims.size());
  double cell = std::max(sum / count, tolerance);
  if (!std::isfinite(cell) || !(cell > 0)) cell = 1;
  // Counts the cells the boxes would cover at a given size; a side from 0.5 to 2.5 covers 3 cells
  // of size 1. The sum is a double because a few long pieces among many tiny ones can make it
  // huge. The doubling below ends because a box smaller than a cell covers at most 2 by 2 of them,
  // well under the 16 allowed.
  const auto filings = [&](double size) {
    double total = 0;
    for (const Primitive& q : prims)
      total += (std::floor(q.max.x / size) - std::floor(q.min.x / size) + 1) *
               (std::floor(q.max.y / size) - std::floor(q.min.y / size) + 1);
    return total;
  };
  while (filings(cell) > 16 * count + 100000) cell *= 2;
  CellGrid grid(cell);
  for (std::size_t k = 0; k < prims.size(); ++k) {
    // The group is part of the key, so pieces of different groups do not share a cell and are not
    // paired.
    const CellKey lo = grid.key(prims[k].group, prims[k].min), hi = grid.key(prims[k].group, prims[k].max);
    for (std::int64_t x = lo.x; x <= hi.x; ++x)
      for (std::int64_t y = lo.y; y <= hi.y; ++y) grid.file({prims[k].group, x, y}, k);
  }
  grid.build();

  std::size_t tested = 0;
  std::vector<Vec2> points;
  for (const CellGrid::Cell& c : grid.cells()) {
    for (std::size_t i = c.begin; i < c.end && result.complete; ++i) {
      const Primitive& p = prims[grid.entry(i)];
      for (std::size_t j = i + 1; j < c.end; ++j) {
        const Primitive& q = prims[grid.entry(j)];
        if (p.piece == q.piece) continue;
        // A pair that shares several cells is tested in the one that holds
        // the low corner of where their boxes overlap.
        const Vec2 lo{std::max(p.min.x, q.min.x), std::max(p.min.y, q.min.y)};
        const Vec2 hi{std::min(p.max.x, q.max.x), std::min(p.max.y, q.max.y)};
        if (lo.x > hi.x + tolerance || lo.y > hi.y + tolerance) continue;
        // Boxes that overlap both contain this corner, so both primitives were filed in its cell
        // and the pair does come up there.
        const CellKey home = grid.key(p.group, lo);
        if (home.x != c.key.x || home.y != c.key.y) continue;
        // Counts the pairs that reach meet, not those thrown out by their boxes. With a budget of
        // 100 the 101st pair ends the search, and the outer loops stop on the same flag.
        if (++tested > most_pairs) {
          result.complete = false;
          break;
        }
        points.clear();
        meet(p, q, tolerance, points);
        for (Vec2 at : points) {
          // Both pieces must have an end here. Where the end of one touches the middle of another,
          // the point stays a crossing.
          if (near_an_end(pieces, p.piece, at, tolerance) && near_an_end(pieces, q.piece, at, tolerance)) continue;
          // Counted before it is compared, so points beyond the limit still raise the total: with
          // most_kept at 2, a third point makes the count 3 and is not stored.
          if (result.num_found[p.group]++ >= most_kept) continue;
          // The piece added earlier comes first, whichever order the grid paired them in.
          const std::size_t a = std::min(p.piece, q.piece), b = std::max(p.piece, q.piece);
          result.found.push_back({p.group, at, pieces.piece(a).id, pieces.piece(b).id});
        }
      }
    }
    if (!result.complete) break;
  }
  std::stable_sort(result.found.begin(), result.found.end(), [](const Crossing& a, const Crossing& b) {
    return std::tie(a.group, a.at.x, a.at.y) < std::tie(b.group, b.at.x, b.at.y);
  });
  return result;
}

// ---- gaps

namespace {

// A tree of points split at the median, alternately by x and by y.
class PointTree {
 public:
  explicit PointTree(std::vector<Vec2> points) : points_(std::move(points)), order_(points_.size()) {
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    build(0, order_.size(), 0);
  }

  // The nearest point other than `self`.
  std::size_t nearest(Vec2 p, std::size_t self, double& best) const {
    // Stays SIZE_MAX, with best infinite, when no other point is found. self is an index, so a
    // different point at the same place is found at distance 0.
    std::size_t found = SIZE_MAX;
    best = HUGE_VAL;
    search(0, order_.size(), 0, p, self, found, best);
    return found;
  }
  Vec2 point(std::size_t i) const { return points_[i]; }

 private:
  static double along(Vec2 p, int axis) { return axis == 0 ? p.x : p.y; }

  // Puts the median of the range in its middle, lower points before it and higher ones after, then
  // does the same for both halves. search works out the same middles and axes again, so the two
  // must change together. Five entries split into 0 to 1, the node at 2, and 3 to 4.
  void build(std::size_t begin, std::size_t end, int axis) {
    if (end - begin <= 1) return;
    const std::size_t mid = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + static_cast<std::ptrdiff_t>(begin), order_.begin() + static_cast<std::ptrdiff_t>(mid),
                     order_.begin() + static_cast<std::ptrdiff_t>(end), [&](std::size_t a, std::size_t b) {
                       // The index settles equal coordinates, so coincident points still have a
                       // definite order.
                       return std::make_pair(along(points_[a], axis), a) < std::make_pair(along(points_[b], axis), b);
                     });
    build(begin, mid, 1 - axis);
    build(mid + 1, end, 1 - axis);
  }

  void search(std::size_t begin, std::size_t end, int axis, Vec2 p, std::size_t self, std::size_t& found,
              double& best) const {
    if (begin >= end) return;
    const std::size_t mid = begin + (end - begin) / 2;
    const std::size_t here = order_[mid];
    if (here != self) {
      const double d = distance(points_[here], p);
      // Of points equally far away the lowest index wins, so the answer does not hang on the shape
      // of the tree.
      if (d < best || (d == best && here < found)) {
        best = d;
        found = here;
      }
    }
    // The signed distance to the dividing line, and the least distance of a point beyond it. With
    // best at 3, a split of -2 means the far half is searched as well, and one of -4 means it is
    // skipped. Equality must search too, or a lower index at the same distance would be missed.
    const double split = along(p, axis) - along(points_[here], axis);
    const bool low_first = split < 0;
    if (low_first) {
      search(begin, mid, 1 - axis, p, self, found, best);
      if (std::fabs(split) <= best) search(mid + 1, end, 1 - axis, p, self, found, best);
    } else {
      search(mid + 1, end, 1 - axis, p, self, found, best);
      if (std::fabs(split) <= best) search(begin, mid, 1 - axis, p, self, found, best);
    }
  }

  // Must be declared before order_, which takes its size from this member during construction.
  std::vector<Vec2> points_;
  // The tree itself: indices into points_, with the node of a range at its middle and no links
  // stored.
  std::vector<std::size_t> order_;
};

}  // namespace

std::vector<ChainGaps> open_end_gaps(const Contours& contours) {
  std::vector<ChainGaps> gaps(contours.contours.size());
  // The open ends of each group together: end 2k and 2k + 1 of its k-th chain.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < contours.contours.size(); ++i)
    if (!contours.contours[i].closed && contours.contours[i].num_vertices > 0) order.push_back(i);
  // Brings the chains of a group side by side, so that one run of the list makes one tree. The
  // indices still lead back to the contours' own places in the result.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return contours.contours[a].group < contours.contours[b].group;
  });
  for (std::size_t from = 0; from < order.size();) {
    std::size_t to = from;
    const std::uint32_t group = contours.contours[order[from]].group;
    while (to < order.size() && contours.contours[order[to]].group == group) ++to;
    std::vector<Vec2> ends;
    for (std::size_t k = from; k < to; ++k) {
      const Contour& c = contours.contours[order[k]];
      const Vertex* v = contours.vertices_of(c);
      ends.push_back(v[0].at);
      ends.push_back(v[c.num_vertices - 1].at);
    }
    const PointTree tree(ends);
    for (std::size_t k = from; k < to; ++k) {
      for (int side = 0; side < 2; ++side) {
        // The place of this end in ends: the end side of the run's fourth chain is 2 * 3 + 1 = 7.
        const std::size_t self = 2 * (k - from) + static_cast<std::size_t>(side);
        Gap g;
        const std::size_t other = tree.nearest(ends[self], self, g.size);
        if (other != SIZE_MAX) {
          g.found = true;
          g.to = tree.point(other);
        } else {
          g.size = 0;
        }
        (side == 0 ? gaps[order[k]].at_start : gaps[order[k]].at_end) = g;
      }
    }
    from = to;
  }
  return gaps;
}

}  // namespace mxd
