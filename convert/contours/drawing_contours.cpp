/*
 * Sorts a drawing's items into pieces, holes and kept items, chains the pieces into nested
 * contours, and turns the result into a report per layer. One index ties the steps together: a
 * piece's place in the selected list becomes its id when chained, and the report uses that id to
 * get back from a contour to the drawn item. The group is likewise the drawing's layer index
 * throughout. The selections hold pointers into the drawing, so it has to outlive them and stay
 * unchanged while they are in use.
 */
#include "convert/contours/drawing_contours.h"

#include <algorithm>
#include <cstring>

namespace mxd {

bool is_hole(const Item& item) {
  const Curve* c = item.curve();
  if (c == nullptr || c->type != Curve::Type::kCircle || !item.attributes.has(Attributes::kName)) return false;
  const std::string_view name = item.attributes.name;
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char k) { return k >= '0' && k <= '9'; });
  };
  constexpr std::string_view mark = "_Hole_";
  // The first mark counts: in "wx12_Hole_3" it is at 4, leaving "12" and "3" to test. With "wx" in
  // front it cannot be found before 2, so at - 2 does not wrap. A name ending in the mark leaves
  // an empty rest, which digits refuses.
  const std::size_t at = name.find(mark);
  return name.substr(0, 2) == "wx" && at != std::string_view::npos && digits(name.substr(2, at - 2)) &&
         digits(name.substr(at + mark.size()));
}

CamSelection select_for_cam(const Drawing& drawing, bool annotations, const std::vector<bool>& keep_layer) {
  CamSelection s;
  for (const DrawnItem& d : drawing.items) {
    const Item& item = *d.item;
    // A keep_layer shorter than the layer list, even an empty one, is allowed: layers beyond its
    // end count as unmarked.
    const bool kept_anyway = annotations || (d.layer < keep_layer.size() && keep_layer[d.layer]);
    if (item.kind != Item::Kind::kCurve) {
      if (kept_anyway) s.kept.push_back(&d);
      continue;
    }
    // On a kept layer, or with annotations, hidden and dashed curves pass too, and still go to the
    // pieces or holes, not to kept.
    if (!kept_anyway && (!d.shown || !dash_pattern(item.attributes).empty())) continue;
    (is_hole(item) ? s.holes : s.pieces).push_back(&d);
  }
  return s;
}

namespace {
Vec2 flat(const Point3& p) { return {p[0], p[1]}; }
}  // namespace

// Every item must be a curve, as select_for_cam ensures for its pieces; curve() is dereferenced
// unchecked. Heights are dropped, so the chaining sees only x and y.
DrawingContours chain_drawing(const std::vector<const DrawnItem*>& pieces, double join_tolerance) {
  DrawingContours out;
  out.pieces.reserve(pieces.size());
  std::vector<Vec2> points;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Curve& c = *pieces[i]->item->curve();
    const std::uint32_t group = pieces[i]->layer;
    switch (c.type) {
      case Curve::Type::kLine: out.pieces.add_line(group, i, flat(c.start), flat(c.end)); break;
      case Curve::Type::kCircle: out.pieces.add_circle(group, i, flat(c.centre), c.radius); break;
      case Curve::Type::kArc:
        out.pieces.add_arc(group, i, flat(c.centre), c.radius, c.start_angle, arc_sweep(c));
        break;
      case Curve::Type::kPolyline:
        points.clear();
        for (const Point3& p : c.points) points.push_back(flat(p));
        out.pieces.add_polyline(group, i, points.data(), points.size());
        break;
    }
  }
  out.contours = build_contours(out.pieces, join_tolerance);
  // Has to follow the chaining: it sets the depths and may reverse closed contours, changing their
  // vertices, their uses and the sign of their area.
  nest_contours(out.contours);
  return out;
}

ContourReport report_contours(const Model& model, const Drawing& drawing, double join_tolerance, bool with_pieces) {
  ContourReport report;
  report.join_tolerance = join_tolerance;
  const CamSelection selection = select_for_cam(drawing, false, {});
  const DrawingContours chained = chain_drawing(selection.pieces, join_tolerance);
  const Contours& contours = chained.contours;
  const Crossings crossings = find_crossings(chained.pieces, join_tolerance, 0, max_listed_crossings);
  report.crossings_complete = crossings.complete;
  const std::vector<ChainGaps> gaps = open_end_gaps(contours);

  // Layers by the drawing's index, kept in its order.
  std::vector<std::size_t> slot(drawing.layers.size(), SIZE_MAX);
  // Finds a layer's entry through slot, adding it on first use. Adding may move the entries, so a
  // returned reference holds only until the next new layer.
  const auto layer = [&](std::uint32_t index) -> LayerContours& {
    if (slot[index] == SIZE_MAX) {
      slot[index] = report.layers.size();
      report.layers.push_back({});
      report.layers.back().key = drawing.layers[index].key;
    }
    return report.layers[slot[index]];
  };
  // Makes every entry before anything is filed, so the sort below sees them all and a layer whose
  // pieces are all too short still appears.
  for (const DrawnItem* d : selection.pieces) layer(d->layer);
  std::sort(report.layers.begin(), report.layers.end(),
            [](const LayerContours& a, const LayerContours& b) { return a.key < b.key; });
  // The sort moved the entries, so slot is rebuilt by key. If layers 5 and 2 were met in that
  // order, slot[5] was 0 and slot[2] was 1; with layer 2's key sorting first, they must now be 1
  // and 0, or contours would land under the wrong layer.
  for (std::size_t i = 0; i < report.layers.size(); ++i)
    for (std::size_t k = 0; k < drawing.layers.size(); ++k)
      if (drawing.layers[k].key == report.layers[i].key) slot[k] = i;

  const auto pieces_of = [&](const Contour& c, std::vector<ReportedPiece>& out) {
    if (!with_pieces) return;
    for (std::size_t k = 0; k < c.num_uses; ++k) {
      const PieceUse& u = contours.uses_of(c)[k];
      const Item& item = *selection.pieces[u.id]->item;
      ReportedPiece p;
      // The index is a pointer difference, so the drawing's items must be elements of this same
      // model's items.
      p.item = static_cast<std::size_t>(&item - model.items.data());
      if (item.attributes.has(Attributes::kName)) p.name = item.attributes.name.str();
      p.reversed = u.reversed;
      out.push_back(std::move(p));
    }
  };
  for (std::size_t i = 0; i < contours.contours.size(); ++i) {
    const Contour& c = contours.contours[i];
    LayerContours& l = layer(c.group);
    const Vertex* v = contours.vertices_of(c);
    if (c.closed) {
      ClosedReport r;
      // The sign goes into anticlockwise below, leaving the area itself positive.
      r.area = std::fabs(c.area);
      r.length = c.length;
      r.start = v[0].at;
      r.depth = c.depth;
      r.anticlockwise = c.area >= 0;
      r.num_pieces = c.num_uses;
      pieces_of(c, r.pieces);
      l.closed.push_back(std::move(r));
    } else {
      OpenReport r;
      r.start = v[0].at;
      r.end = v[c.num_vertices - 1].at;
      r.length = c.length;
      // The gaps run parallel to the contours, so both are read with the same i.
      r.at_start = gaps[i].at_start;
      r.at_end = gaps[i].at_end;
      r.num_pieces = c.num_uses;
      pieces_of(c, r.pieces);
      l.open.push_back(std::move(r));
    }
  }
  for (const Meeting& m : contours.meetings) layer(m.group).meetings.push_back({m.at, m.num_pieces});
  for (const Crossing& x : crossings.found) layer(x.group).crossings.push_back({x.at, 2});
  // The count is kept apart from the list above, which is capped, so it can exceed the number of
  // places listed.
  for (const auto& [group, n] : crossings.num_found) layer(group).num_crossings = n;
  for (std::size_t id : contours.too_short) ++layer(selection.pieces[id]->layer).num_too_short;
  return report;
}

}  // namespace mxd
