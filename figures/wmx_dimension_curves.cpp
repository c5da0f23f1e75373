/*
 * Reads an arrowhead's three points, tip first, and builds a new polyline from them on each
 * request, with the tip moved to the middle.
 */
#include "figures/wmx_dimension_curves.h"

#include "reader/wmx_format.h"
#include "reader/wmx_input_buffer.h"

wmxDimensionArrow::wmxDimensionArrow(wmxFile*, wmxInputBuffer& in, wmxAttributescoPrf header)
    : wmxCurveObject(std::move(header)) {
  in.read_part(record_body_bytes, [this](wmxInputBuffer& part) {
    tip_ = part.read_point2();
    barb1_ = part.read_point2();
    barb2_ = part.read_point2();
  });
}

plmCurvePtr3 wmxDimensionArrow::curve(int& ok) {
  auto* polyline = new plmPolyline3(3, 0);
  // Claimed before the points go in, so the handle already owns the polyline.
  plmCurvePtr3 handle(plmPtrClaim, polyline);
  polyline->add_point_end(barb1_.xyz(0.0));
  polyline->add_point_end(tip_.xyz(0.0));
  polyline->add_point_end(barb2_.xyz(0.0));
  ok = 1;
  return handle;
}
