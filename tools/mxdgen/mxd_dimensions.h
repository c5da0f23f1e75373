// Dimensions as WinMAX stores them: a DIMINFO head, then its lines, arcs and
// arrowheads with the continue flag set, then the closing DIMSTRING with the
// flag clear. `Sink` is anything with the figure helpers of MxdDrawing
// (dim_info, dim_line, dim_arc, dim_arrow, dim_text).
#pragma once

#include <cstddef>

#include "mxdgen/mxd_sheet.h"

namespace mxdgen {

inline MxdPoint2 along(MxdPoint2 p, MxdPoint2 dir, double distance) {
  return {p.x + distance * dir.x, p.y + distance * dir.y};
}
inline MxdPoint3 flat(MxdPoint2 p) { return {p.x, p.y, 0.0}; }
inline MxdPoint2 left_of(MxdPoint2 dir) { return {-dir.y, dir.x}; }

constexpr double arrow_length = 3.5;
constexpr double arrow_half_width = 1.0;
constexpr double extension_gap = 2.0;       // between the part and an extension line
constexpr double extension_overshoot = 3.0;  // past the dimension line

// The text of a dimension or a note: its entry in the text-string table and
// what its placement needs.
struct Label {
  int string_index = 0;
  std::size_t num_chars = 0;
  float height = 3.5f;
  int font_index = 0;
  float char_width() const { return height * 0.75f; }
};

inline MxdText text_at(MxdPoint2 position, const Label& label, float angle = 0.0f) {
  MxdText text;
  text.position = position;
  text.string_index = label.string_index;
  text.font_index = label.font_index;
  text.char_width = label.char_width();
  text.height = label.height;
  text.angle = angle;
  return text;
}

// An arrowhead whose tip is at `tip`, pointing along `dir`.
template <class Sink>
void arrow(Sink& sink, const MxdRecordHeader& header, MxdPoint2 tip, MxdPoint2 dir) {
  const MxdPoint2 back = along(tip, dir, -arrow_length);
  const MxdPoint2 side = left_of(dir);
  sink.dim_arrow(header, tip, along(back, side, arrow_half_width), along(back, side, -arrow_half_width));
}

// The distance `length` from `from` in direction `k`, drawn `offset` to the
// left of it (negative: to the right). 7 records.
template <class Sink>
void linear_dimension(Sink& sink, MxdPoint2 from, int k, double length, double offset, const Label& label) {
  const MxdPoint2 u = direction(k);
  const MxdPoint2 n = left_of(u);
  const double side = offset < 0 ? -1.0 : 1.0;
  const MxdPoint2 to = along(from, u, length);
  const MxdPoint2 a = along(from, n, offset);
  const MxdPoint2 b = along(to, n, offset);
  sink.dim_info(pen(dims));
  sink.dim_line(member(dims), flat(along(from, n, side * extension_gap)),
                flat(along(from, n, offset + side * extension_overshoot)));
  sink.dim_line(member(dims), flat(along(to, n, side * extension_gap)),
                flat(along(to, n, offset + side * extension_overshoot)));
  sink.dim_line(member(dims), flat(a), flat(b));
  arrow(sink, member(dims), a, {-u.x, -u.y});
  arrow(sink, member(dims), b, u);
  const double half_text = static_cast<double>(label.num_chars) * label.char_width() / 2;
  const MxdPoint2 middle = along(a, u, length / 2 - half_text);
  sink.dim_text(member(dims, 0), text_at(along(middle, n, 1.0), label, static_cast<float>(angle(k))));
}

// The diameter of the circle round `centre`, measured across it in
// direction `k`, the text beyond the far end. 5 records.
template <class Sink>
void diameter_dimension(Sink& sink, MxdPoint2 centre, double diameter, int k, const Label& label) {
  const MxdPoint2 u = direction(k);
  const MxdPoint2 near_end = along(centre, u, -diameter / 2);
  const MxdPoint2 far_end = along(centre, u, diameter / 2);
  sink.dim_info(pen(dims));
  sink.dim_line(member(dims), flat(near_end), flat(far_end));
  arrow(sink, member(dims), near_end, {-u.x, -u.y});
  arrow(sink, member(dims), far_end, u);
  sink.dim_text(member(dims, 0), text_at(along(far_end, u, arrow_length), label));
}

// The radius of the arc round `centre`, towards direction `k`. 4 records.
template <class Sink>
void radius_dimension(Sink& sink, MxdPoint2 centre, double radius, int k, const Label& label) {
  const MxdPoint2 u = direction(k);
  const MxdPoint2 on_arc = along(centre, u, radius);
  sink.dim_info(pen(dims));
  sink.dim_line(member(dims), flat(centre), flat(on_arc));
  arrow(sink, member(dims), on_arc, u);
  sink.dim_text(member(dims, 0), text_at(along(on_arc, u, arrow_length), label));
}

// The angle at `vertex` from direction `k1` anticlockwise to `k2`
// (k1 < k2 <= k1 + 12), its arc at `radius`. 7 records.
template <class Sink>
void angular_dimension(Sink& sink, MxdPoint2 vertex, int k1, int k2, double radius, const Label& label) {
  const MxdPoint2 u1 = direction(k1);
  const MxdPoint2 u2 = direction(k2);
  sink.dim_info(pen(dims));
  sink.dim_line(member(dims), flat(along(vertex, u1, extension_gap)),
                flat(along(vertex, u1, radius + extension_overshoot)));
  sink.dim_line(member(dims), flat(along(vertex, u2, extension_gap)),
                flat(along(vertex, u2, radius + extension_overshoot)));
  sink.dim_arc(member(dims), flat(vertex), radius, angle(k1 % num_directions), angle(k2 % num_directions));
  arrow(sink, member(dims), along(vertex, u1, radius), direction(k1 - 6));
  arrow(sink, member(dims), along(vertex, u2, radius), direction(k2 + 6));
  sink.dim_text(member(dims, 0), text_at(along(vertex, direction((k1 + k2) / 2), radius + 2.0), label));
}

}  // namespace mxdgen
