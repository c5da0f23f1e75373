/*
 * Joins loose lines, arcs and polylines into contours, then works out how the closed ones lie
 * inside each other. ContourPieces stores the input; build_contours merges ends that lie close
 * together into nodes through join_ends, lets Chainer walk from node to node, and writes the
 * chains as vertices with bulges. nest_contours runs on that result, sets depths and turns
 * contours to suit them. Throughout the joining, end 2i is the start of piece i and 2i + 1 its
 * end. Contours hold offsets into shared lists of vertices and uses, so those lists must keep
 * their order.
 */
#include "convert/contours/contours.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "convert/contours/grid.h"

namespace mxd {

namespace {
constexpr double two_pi = 6.283185307179586;

Vec2 on_circle(Vec2 c, double r, double angle) { return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)}; }
// Anticlockwise along the circle at `angle`.
Vec2 circle_tangent(double angle) { return {-std::sin(angle), std::cos(angle)}; }

// A vector without length gives the zero vector instead of a division by zero.
Vec2 unit(Vec2 d) {
  const double l = length(d);
  return l > 0 ? (1 / l) * d : Vec2{};
}
}  // namespace

// ---- the pieces

ContourPieces::Piece ContourPieces::made(Kind kind, std::uint32_t group, std::size_t id) {
  Piece p;
  p.kind = kind;
  p.group = group;
  p.id = id;
  return p;
}

void ContourPieces::add_line(std::uint32_t group, std::size_t id, Vec2 start, Vec2 end) {
  Piece p = made(Kind::kLine, group, id);
  // A line is kept as a run of two points, so the ends, tangents and length of lines and polylines
  // come from the same code.
  p.first = points_.size();
  p.num = 2;
  points_.push_back(start);
  points_.push_back(end);
  pieces_.push_back(p);
}

void ContourPieces::add_arc(std::uint32_t group, std::size_t id, Vec2 centre, double radius, double start_angle,
                            double sweep) {
  // A sweep of a full turn or more becomes a circle: 7 radians is stored as one turn of kind
  // kCircle. Circles have no ends to join, so build_contours treats them apart.
  Piece p = made(sweep >= two_pi ? Kind::kCircle : Kind::kArc, group, id);
  p.centre = centre;
  p.radius = radius;
  p.start_angle = start_angle;
  p.sweep = std::min(sweep, two_pi);
  pieces_.push_back(p);
}

void ContourPieces::add_circle(std::uint32_t group, std::size_t id, Vec2 centre, double radius) {
  add_arc(group, id, centre, radius, 0, two_pi);
}

void ContourPieces::add_polyline(std::uint32_t group, std::size_t id, const Vec2* points, std::size_t n) {
  Piece p = made(Kind::kPolyline, group, id);
  p.first = points_.size();
  // n must be at least 1, because start and end read the first and last point without a check.
  p.num = n;
  points_.insert(points_.end(), points, points + n);
  pieces_.push_back(p);
}

Vec2 ContourPieces::start(std::size_t i) const {
  const Piece& p = pieces_[i];
  if (p.kind == Kind::kArc || p.kind == Kind::kCircle) return on_circle(p.centre, p.radius, p.start_angle);
  return points_[p.first];
}

Vec2 ContourPieces::end(std::size_t i) const {
  const Piece& p = pieces_[i];
  if (p.kind == Kind::kArc || p.kind == Kind::kCircle) return on_circle(p.centre, p.radius, p.start_angle + p.sweep);
  return points_[p.first + p.num - 1];
}

Vec2 ContourPieces::start_tangent(std::size_t i) const {
  const Piece& p = pieces_[i];
  if (p.kind == Kind::kArc || p.kind == Kind::kCircle) return circle_tangent(p.start_angle);
  // The first segment that has a length.
  for (std::size_t k = 1; k < p.num; ++k) {
    // Measured from the first point, so repeated points at the start are passed over: (0, 0), (0,
    // 0), (3, 4) gives (0.6, 0.8). If the points are all the same the result is the zero vector.
    const Vec2 d = points_[p.first + k] - points_[p.first];
    if (mxd::length(d) > 0) return unit(d);
  }
  return {};
}

Vec2 ContourPieces::end_tangent(std::size_t i) const {
  const Piece& p = pieces_[i];
  if (p.kind == Kind::kArc || p.kind == Kind::kCircle) return circle_tangent(p.start_angle + p.sweep);
  const Vec2 last = points_[p.first + p.num - 1];
  // Counts down from the last point but one to the first without taking the unsigned k below 0:
  // for three points k is 1, then 0. The tangent points the way the piece runs, out of its end.
  for (std::size_t k = p.num - 1; k-- > 0;) {
    const Vec2 d = last - points_[p.first + k];
    if (mxd::length(d) > 0) return unit(d);
  }
  return {};
}

double ContourPieces::length(std::size_t i) const {
  const Piece& p = pieces_[i];
  // Radius times angle, which holds because the sweep is in radians.
  if (p.kind == Kind::kArc || p.kind == Kind::kCircle) return p.radius * p.sweep;
  double total = 0;
  for (std::size_t k = 1; k < p.num; ++k) total += distance(points_[p.first + k - 1], points_[p.first + k]);
  return total;
}

// ---- joining the ends

namespace {

class UnionFind {
 public:
  explicit UnionFind(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), std::size_t{0}); }
  // Follows the parents up to the root and points entries on the way at their grandparents, so
  // later lookups are shorter.
  std::size_t find(std::size_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  // The smaller index stays the root, whatever the order of the calls.
  void join(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    // Parents are therefore never larger than their children, and a root is the first end of its
    // set.
    if (b < a) std::swap(a, b);
    parent_[b] = a;
  }

 private:
  std::vector<std::size_t> parent_;
};

// End 2i is the start of piece i, 2i + 1 its end.
struct Ends {
  std::vector<Vec2> at;
  std::vector<std::uint32_t> group;
  // SIZE_MAX for the ends of circles and of pieces that were too short, which belong to no node.
  std::vector<std::size_t> node;   // of each end
  std::vector<Vec2> node_at;       // the mean of the node's ends
  // Node k owns node_ends from node_first[k] up to node_first[k + 1], so node_first has one entry
  // more than there are nodes. Nodes of 2 and 3 ends give 0, 2, 5.
  std::vector<std::size_t> node_first, node_ends;  // the ends at each node, in order
};

// A cell holds ends at most a tolerance apart along each axis; ends closer
// than the tolerance lie in one cell or in cells side by side. A cell of
// many ends (a star of lines drawn to one point) has its identical ends
// joined first, so that only the distinct ones are compared.
void join_ends(Ends& ends, double tolerance, const std::vector<bool>& chained) {
  const std::size_t n = ends.at.size();
  // Joining carries on from end to end: with a tolerance of 1, ends at 0, 0.8 and 1.6 become one
  // node although the outer two are 1.6 apart.
  UnionFind joined(n);
  CellGrid grid(tolerance);
  for (std::size_t e = 0; e < n; ++e)
    if (chained[e / 2]) grid.file(grid.key(ends.group[e], ends.at[e]), e);
  grid.build();

  // Squares are compared to spare a square root. The test is strict, so ends exactly the tolerance
  // apart are not joined by it.
  const double tolerance2 = tolerance * tolerance;
  const auto near = [&](std::size_t a, std::size_t b) {
    const Vec2 d = ends.at[b] - ends.at[a];
    return d.x * d.x + d.y * d.y < tolerance2;
  };
  // Each cell's distinct ends, in place of the cell's entries.
  const std::vector<CellGrid::Cell>& cells = grid.cells();
  // A copy laid out like the grid's own entries, so a cell's begin is valid in both. cell_end
  // marks where the distinct ends stop once a crowded cell has been thinned.
  std::vector<std::size_t> ends_in(grid.num_filed());
  std::vector<std::size_t> cell_end(cells.size());
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const std::size_t begin = cells[c].begin, end = cells[c].end;
    for (std::size_t i = begin; i < end; ++i) ends_in[i] = grid.entry(i);
    std::size_t kept = end;
    // A star of 1000 lines would need 499500 comparisons in its cell; sorted and thinned to one
    // end it needs none. Small cells skip the sort.
    if (end - begin > 16) {
      const auto first = ends_in.begin() + static_cast<std::ptrdiff_t>(begin);
      // Equal points must stand side by side, since the loop below compares an end just with the
      // last one kept.
      std::stable_sort(first, ends_in.begin() + static_cast<std::ptrdiff_t>(end), [&](std::size_t a, std::size_t b) {
        return std::tie(ends.at[a].x, ends.at[a].y) < std::tie(ends.at[b].x, ends.at[b].y);
      });
      kept = begin;
      for (std::size_t i = begin; i < end; ++i) {
        if (kept > begin && ends.at[ends_in[kept - 1]] == ends.at[ends_in[i]]) {
          joined.join(ends_in[kept - 1], ends_in[i]);
          continue;
        }
        // kept does not run ahead of i, so writing into the same range overwrites no end that is
        // still to be read.
        ends_in[kept++] = ends_in[i];
      }
    }
    cell_end[c] = kept;
  }
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const CellKey key = cells[c].key;
    for (std::size_t i = cells[c].begin; i < cell_end[c]; ++i)
      for (std::size_t j = i + 1; j < cell_end[c]; ++j)
        if (near(ends_in[i], ends_in[j])) joined.join(ends_in[i], ends_in[j]);
    // The cells after this one in the grid's order that touch it.
    const CellKey next[] = {{key.group, key.x, key.y + 1},
                            {key.group, key.x + 1, key.y - 1},
                            {key.group, key.x + 1, key.y},
                            {key.group, key.x + 1, key.y + 1}};
    // The other four neighbours look at this cell when their own turn comes, so two cells are
    // compared once.
    for (const CellKey& k : next) {
      const CellGrid::Cell* other = grid.find(k);
      if (other == nullptr) continue;
      // cell_end goes by position in the list of cells, so the pointer is turned back into an
      // index.
      const std::size_t o = static_cast<std::size_t>(other - cells.data());
      for (std::size_t i = cells[c].begin; i < cell_end[c]; ++i)
        for (std::size_t j = other->begin; j < cell_end[o]; ++j)
          if (near(ends_in[i], ends_in[j])) joined.join(ends_in[i], ends_in[j]);
    }
  }

  // Nodes numbered by their first end.
  ends.node.assign(n, SIZE_MAX);
  std::vector<std::size_t> node_of_root(n, SIZE_MAX);
  std::vector<std::size_t> num_at;
  std::vector<Vec2> sum;
  for (std::size_t e = 0; e < n; ++e) {
    if (!chained[e / 2]) continue;
    // A set gets its number when its first end comes by, so the numbering follows the order of the
    // pieces and not that of the grid.
    const std::size_t root = joined.find(e);
    if (node_of_root[root] == SIZE_MAX) {
      node_of_root[root] = num_at.size();
      num_at.push_back(0);
      sum.push_back({});
    }
    const std::size_t node = node_of_root[root];
    ends.node[e] = node;
    ++num_at[node];
    sum[node] = sum[node] + ends.at[e];
  }
  ends.node_at.resize(num_at.size());
  ends.node_first.assign(num_at.size() + 1, 0);
  for (std::size_t k = 0; k < num_at.size(); ++k) {
    // Two ends that are the same point stay exactly that point.
    ends.node_at[k] = (1.0 / static_cast<double>(num_at[k])) * sum[k];
    // Running totals of the counts, which give the place where the next node's ends begin.
    ends.node_first[k + 1] = ends.node_first[k] + num_at[k];
  }
  ends.node_ends.resize(ends.node_first.back());
  // The next free place of each node. It is a copy because node_first must keep the beginnings.
  // Ends are put in by rising number, which settles ties in Chainer later.
  std::vector<std::size_t> filled(ends.node_first.begin(), ends.node_first.end() - 1);
  for (std::size_t e = 0; e < n; ++e)
    if (ends.node[e] != SIZE_MAX) ends.node_ends[filled[ends.node[e]]++] = e;
}

// Where the identical ends of one node are not exactly their mean (three
// of them, say), the node is still the same point for every piece.
Vec2 exact_node_point(const Ends& ends, std::size_t node) {
  // One end that differs is enough to choose the mean: (0, 0) and (0, 0.01) give (0, 0.005).
  const std::size_t first = ends.node_ends[ends.node_first[node]];
  const Vec2 p = ends.at[first];
  for (std::size_t k = ends.node_first[node]; k < ends.node_first[node + 1]; ++k)
    if (!(ends.at[ends.node_ends[k]] == p)) return ends.node_at[node];
  return p;
}

// ---- following the chains

class Chainer {
 public:
  Chainer(const ContourPieces& pieces, const Ends& ends) : pieces_(pieces), ends_(ends), used_(pieces.size(), false) {}

  // The uses of the chain through piece i, in order, and whether it closes.
  std::vector<PieceUse> chain_from(std::size_t i, bool& closed) {
    // Marked before walking, or the walk could take the same piece again from its other end.
    used_[i] = true;
    const std::size_t start_node = ends_.node[2 * i];
    std::vector<PieceUse> forward{{i, false}};
    // Piece i keeps its own direction, and the others follow from it. A polyline that ends at its
    // own start node closes at once, with a single use.
    closed = follow(ends_.node[2 * i + 1], pieces_.end_tangent(i), start_node, forward);
    if (closed) return forward;
    // Reached when the walk forward ran out of pieces, so the chain is open and i may lie in its
    // middle. SIZE_MAX matches no node, so this walk too ends when no unused piece is left.
    std::vector<PieceUse> backward;
    // Backward is forward along the chain turned round.
    follow(start_node, -1.0 * pieces_.start_tangent(i), SIZE_MAX, backward);
    std::vector<PieceUse> chain;
    // The backward walk lists pieces outwards from i and against the final direction, so the list
    // is read from its end and its directions are flipped: 5 then 7 before i becomes 7, 5, i.
    for (auto u = backward.rbegin(); u != backward.rend(); ++u) chain.push_back({u->id, !u->reversed});
    chain.insert(chain.end(), forward.begin(), forward.end());
    return chain;
  }

 private:
  // From `node`, arriving along `tangent`, until the chain comes back to
  // `home` (true) or finds no unused piece.
  bool follow(std::size_t node, Vec2 tangent, std::size_t home, std::vector<PieceUse>& uses) {
    // Tested before a step, so arriving home ends the walk even if unused pieces remain at that
    // node. A step uses up a piece, so the walk must end.
    while (node != home) {
      std::size_t best = SIZE_MAX;
      double best_turn = 0;
      for (std::size_t k = ends_.node_first[node]; k < ends_.node_first[node + 1]; ++k) {
        const std::size_t e = ends_.node_ends[k];
        if (used_[e / 2]) continue;
        const bool from_start = e % 2 == 0;
        // The direction in which the piece leaves this node. Entered at its end it is run
        // backwards, so its tangent is turned round.
        const Vec2 out = from_start ? pieces_.start_tangent(e / 2) : -1.0 * pieces_.end_tangent(e / 2);
        // How sharply the path bends, from 0 for straight on to pi for straight back, the same to
        // left and right. Where several pieces meet, the straightest is followed; of equal turns
        // the one with the lower end number stays.
        const double turn = std::fabs(std::atan2(cross(tangent, out), dot(tangent, out)));
        if (best == SIZE_MAX || turn < best_turn) {
          best = e;
          best_turn = turn;
        }
      }
      if (best == SIZE_MAX) return false;
      const std::size_t piece = best / 2;
      const bool reversed = best % 2 == 1;
      used_[piece] = true;
      uses.push_back({piece, reversed});
      // On to the node at the piece's other end, with the tangent in the direction of travel.
      node = ends_.node[reversed ? 2 * piece : 2 * piece + 1];
      tangent = reversed ? -1.0 * pieces_.start_tangent(piece) : pieces_.end_tangent(piece);
    }
    return true;
  }

 public:
  bool used(std::size_t i) const { return used_[i]; }

 private:
  // Held by reference, so the pieces and ends must outlive the Chainer.
  const ContourPieces& pieces_;
  const Ends& ends_;
  std::vector<bool> used_;
};

}  // namespace

Contours build_contours(const ContourPieces& pieces, double tolerance) {
  Contours out;
  const std::size_t n = pieces.size();
  Ends ends;
  ends.at.resize(2 * n);
  ends.group.resize(2 * n);
  // Stays false for circles and for pieces that are too short; join_ends passes over both, so
  // their ends are not read there.
  std::vector<bool> chained(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    const ContourPieces::Piece& p = pieces.piece(i);
    if (p.kind == ContourPieces::Kind::kCircle) continue;
    ends.at[2 * i] = pieces.start(i);
    ends.at[2 * i + 1] = pieces.end(i);
    ends.group[2 * i] = ends.group[2 * i + 1] = p.group;
    // Both tests are needed. A polyline drawn as a closed loop 40 long has its ends together but
    // is a contour of its own, and its length keeps it in.
    if (distance(ends.at[2 * i], ends.at[2 * i + 1]) < tolerance && pieces.length(i) <= tolerance)
      out.too_short.push_back(p.id);
    else
      chained[i] = true;
  }
  join_ends(ends, tolerance, chained);
  // Pieces that meet take their vertex from the node, so they share exactly one point even where
  // their drawn ends differ a little.
  std::vector<Vec2> node_point(ends.node_at.size());
  for (std::size_t k = 0; k < node_point.size(); ++k) node_point[k] = exact_node_point(ends, k);

  for (std::size_t k = 0; k < ends.node_at.size(); ++k) {
    const std::size_t num = ends.node_first[k + 1] - ends.node_first[k];
    // The node's first end gives the group for the others too, because ends of different groups
    // are filed under different cells and are not joined.
    if (num >= 3) out.meetings.push_back({ends.group[ends.node_ends[ends.node_first[k]]], node_point[k], num});
  }

  Chainer chainer(pieces, ends);
  out.contours.reserve(n / 2);
  out.vertices.reserve(n + n / 2);
  out.uses.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ContourPieces::Piece& p = pieces.piece(i);
    Contour c;
    c.group = p.group;
    c.first_vertex = out.vertices.size();
    c.first_use = out.uses.size();
    if (p.kind == ContourPieces::Kind::kCircle) {
      c.closed = c.circle = true;
      // A circle becomes two half turns, each with a bulge of 1. Radius 2 about the origin from
      // angle 0 gives the vertices (2, 0) and (-2, 0).
      out.vertices.push_back({on_circle(p.centre, p.radius, p.start_angle), 1.0});
      out.vertices.push_back({on_circle(p.centre, p.radius, p.start_angle + two_pi / 2), 1.0});
      out.uses.push_back({p.id, false});
    } else {
      // Skips pieces that an earlier chain has taken. Contours therefore stand in the order of
      // their earliest pieces.
      if (!chained[i] || chainer.used(i)) continue;
      bool closed = false;
      const std::vector<PieceUse> chain = chainer.chain_from(i, closed);
      c.closed = closed;
      for (const PieceUse& u : chain) {
        // In the chain, id is the index of a piece; the caller's own id goes in when the use is
        // copied to the result below.
        const std::size_t k = u.id;
        const ContourPieces::Piece& q = pieces.piece(k);
        // The node where the path enters the piece, which is the piece's end when it is run
        // backwards.
        const Vec2 from = node_point[ends.node[u.reversed ? 2 * k + 1 : 2 * k]];
        if (q.kind == ContourPieces::Kind::kArc) {
          // An arc run backwards goes clockwise, so its sweep changes sign and the bulge with it.
          out.vertices.push_back({from, bulge_of_sweep(u.reversed ? -q.sweep : q.sweep)});
        } else {
          out.vertices.push_back({from, 0.0});
          const Vec2* inner = pieces.points().data() + q.first;
          // Just the inner points: the first is the node written above, and the last is written by
          // the next piece or the closing step. For 4 points m is 1 and 2, which run backwards
          // reads points 2 and 1. A line has none.
          for (std::size_t m = 1; m + 1 < q.num; ++m) out.vertices.push_back({inner[u.reversed ? q.num - 1 - m : m], 0.0});
        }
        out.uses.push_back({q.id, u.reversed});
      }
      // An open chain needs the node where it ends. A closed one leaves it out, since its last
      // segment runs back to the first vertex.
      if (!closed) {
        const PieceUse& last = chain.back();
        out.vertices.push_back({node_point[ends.node[last.reversed ? 2 * last.id : 2 * last.id + 1]], 0.0});
      }
    }
    c.num_vertices = out.vertices.size() - c.first_vertex;
    c.num_uses = out.uses.size() - c.first_use;
    c.length = polyline_length(out.vertices_of(c), c.num_vertices, c.closed);
    if (c.closed) c.area = polyline_area(out.vertices_of(c), c.num_vertices);
    out.contours.push_back(c);
  }
  return out;
}

// ---- nesting

Vec2 contour_probe(const Contours& contours, const Contour& c) {
  // A point on the contour itself, halfway along its first segment. A single vertex stands for
  // itself, and no vertices give the default point.
  const Vertex* v = contours.vertices_of(c);
  if (c.num_vertices < 2) return c.num_vertices == 1 ? v[0].at : Vec2{};
  return segment_mid_point(v[0].at, v[1].at, v[0].bulge);
}

namespace {

struct Box {
  // Starts inside out, so the first point added sets both corners, and a box without points holds
  // nothing.
  Vec2 min{HUGE_VAL, HUGE_VAL}, max{-HUGE_VAL, -HUGE_VAL};
  void add(Vec2 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
  bool holds(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// Arcs by their whole circle: a box that may be larger than the contour,
// which only costs a test more.
Box box_of(const Contours& contours, const Contour& c) {
  Box b;
  const Vertex* v = contours.vertices_of(c);
  for (std::size_t i = 0; i < c.num_vertices; ++i) {
    b.add(v[i].at);
    if (v[i].bulge != 0) {
      // The index wraps so that the last vertex's bulge is used with the closing segment back to
      // the first.
      const SegmentArc arc = arc_of_segment(v[i].at, v[(i + 1) % c.num_vertices].at, v[i].bulge);
      b.add(arc.centre - Vec2{arc.radius, arc.radius});
      b.add(arc.centre + Vec2{arc.radius, arc.radius});
    }
  }
  return b;
}

// Runs the contour the other way from the same first vertex. A bulge belongs to the segment that
// leaves its vertex, so it moves by one place as well as changing sign: for n = 4 the points come
// from 0, 3, 2, 1 and the bulges from 3, 2, 1, 0.
void reverse_closed(Contours& contours, Contour& c) {
  Vertex* v = contours.vertices.data() + c.first_vertex;
  const std::size_t n = c.num_vertices;
  std::vector<Vertex> turned(n);
  turned[0].at = v[0].at;
  for (std::size_t k = 1; k < n; ++k) turned[k].at = v[n - k].at;
  for (std::size_t k = 0; k < n; ++k) turned[k].bulge = -v[(2 * n - k - 1) % n].bulge;
  std::copy(turned.begin(), turned.end(), v);
  PieceUse* u = contours.uses.data() + c.first_use;
  std::reverse(u, u + c.num_uses);
  for (std::size_t k = 0; k < c.num_uses; ++k) u[k].reversed = !u[k].reversed;
  c.area = -c.area;
}

}  // namespace

void nest_contours(Contours& contours) {
  // Two kinds of index follow: boxes goes by contour, while candidates, probes and by_cell go by
  // position in this list.
  std::vector<std::size_t> closed;
  for (std::size_t i = 0; i < contours.contours.size(); ++i)
    if (contours.contours[i].closed && contours.contours[i].num_vertices >= 2) closed.push_back(i);
  std::vector<Box> boxes(contours.contours.size());
  double covered = 0;
  Box all;
  for (std::size_t i : closed) {
    boxes[i] = box_of(contours, contours.contours[i]);
    all.add(boxes[i].min);
    all.add(boxes[i].max);
    covered += (boxes[i].max.x - boxes[i].min.x) * (boxes[i].max.y - boxes[i].min.y);
  }
  if (!closed.empty()) {
    // Cells half the size of the average box, made larger while the boxes
    // would be filed under too many of them.
    const double count = static_cast<double>(closed.size());
    // For 100 boxes covering 400 in total, the mean is 4, its root 2 and the cell 1.
    double cell = std::sqrt(covered / count) / 2;
    const double span = std::max(all.max.x - all.min.x, all.max.y - all.min.y);
    // Used when the boxes have next to no area, as with flat contours. A span of 100 and 25
    // contours then give cells of 20. The test is written with "not" so that a value that is no
    // number ends up here too.
    if (!(cell > span * 1e-9)) cell = std::max(span, 1.0) / std::sqrt(count);
    if (!(cell > 0) || !std::isfinite(cell)) cell = 1;
    const double most_filed = 8 * count + 100000;
    const auto filings = [&](double size) {
      double total = 0;
      for (std::size_t i : closed)
        total += (std::floor(boxes[i].max.x / size) - std::floor(boxes[i].min.x / size) + 1) *
                 (std::floor(boxes[i].max.y / size) - std::floor(boxes[i].min.y / size) + 1);
      return total;
    };
    while (filings(cell) > most_filed) cell *= 2;
    // What a probe is tested against, side by side in memory: the grid's
    // cells hold the indices of these.
    struct Candidate {
      Box box;
      double size;  // the area, unsigned
      Vec2 centre;  // of a circle
      // Stays 0 for a contour that is not a circle, which sends the test below to inside_polyline.
      double radius = 0;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i : closed) {
      const Contour& d = contours.contours[i];
      // The area is taken without its sign because contours may still run either way at this
      // point.
      Candidate k{boxes[i], std::fabs(d.area), {}, 0};
      if (d.circle) {
        const Vertex* v = contours.vertices_of(d);
        // The two vertices of a circle lie opposite each other, so their middle is the centre and
        // half their distance the radius.
        k.centre = 0.5 * (v[0].at + v[1].at);
        k.radius = distance(v[0].at, v[1].at) / 2;
      }
      candidates.push_back(k);
    }
    CellGrid grid(cell);
    for (std::size_t k = 0; k < closed.size(); ++k) {
      const Box& b = candidates[k].box;
      // Group 0 for every box, so contours are nested in one another whatever their own group.
      const CellKey lo = grid.key(0, b.min), hi = grid.key(0, b.max);
      for (std::int64_t x = lo.x; x <= hi.x; ++x)
        for (std::int64_t y = lo.y; y <= hi.y; ++y) grid.file({0, x, y}, k);
    }
    grid.build();
    // The probes cell by cell, each cell's candidates gathered once.
    std::vector<Vec2> probes(closed.size());
    std::vector<CellKey> probe_cell(closed.size());
    std::vector<std::size_t> by_cell(closed.size());
    for (std::size_t k = 0; k < closed.size(); ++k) {
      probes[k] = contour_probe(contours, contours.contours[closed[k]]);
      probe_cell[k] = grid.key(0, probes[k]);
      by_cell[k] = k;
    }
    // Probes of one cell come together and share its list of candidates. The index breaks ties, so
    // the order is fixed.
    std::sort(by_cell.begin(), by_cell.end(), [&](std::size_t a, std::size_t b) {
      return probe_cell[a] < probe_cell[b] || (probe_cell[a] == probe_cell[b] && a < b);
    });
    std::vector<std::pair<Candidate, std::size_t>> here;
    for (std::size_t from = 0; from < by_cell.size();) {
      std::size_t to = from;
      while (to < by_cell.size() && probe_cell[by_cell[to]] == probe_cell[by_cell[from]]) ++to;
      here.clear();
      // One cell is enough: a box that holds the probe was also filed under the probe's cell.
      if (const CellGrid::Cell* cell_at = grid.find(probe_cell[by_cell[from]]))
        for (std::size_t e = cell_at->begin; e < cell_at->end; ++e)
          here.emplace_back(candidates[grid.entry(e)], grid.entry(e));
      for (std::size_t p = from; p < to; ++p) {
        const std::size_t k = by_cell[p];
        const Vec2 probe = probes[k];
        const double size = candidates[k].size;
        unsigned depth = 0;
        for (const auto& [d, j] : here) {
          // A contour must be strictly larger to surround another. This keeps a contour from
          // counting itself, and two of equal area from each counting the other.
          if (!d.box.holds(probe) || !(d.size > size)) continue;
          // Most closed contours are circles: inside is nearer the centre.
          if (d.radius > 0 ? distance(probe, d.centre) < d.radius
                           : inside_polyline(probe, contours.vertices_of(contours.contours[closed[j]]),
                                             contours.contours[closed[j]].num_vertices))
            ++depth;
        }
        // The number of contours around this one: 0 for an outline, 1 for a hole in it, 2 for an
        // island in the hole.
        contours.contours[closed[k]].depth = depth;
      }
      from = to;
    }
  }
  // A pass of its own, after the depths are known, so the inside tests above read the vertices as
  // they were built.
  for (std::size_t i : closed) {
    Contour& c = contours.contours[i];
    const bool anticlockwise = c.depth % 2 == 0;
    // At depth 1 an area of 12 has the wrong sign, so the contour is turned and its area becomes
    // -12. An area of 0 has no direction and is left as it is.
    if ((c.area > 0) != anticlockwise && c.area != 0) reverse_closed(contours, c);
  }
}

}  // namespace mxd
