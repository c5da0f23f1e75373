/*
 * Reads an arrowhead's three points and turns them into a polyline in the plane z = 0. The record
 * gives the tip first, but it is added second so that the line passes through it from one barb to
 * the other.
 */
#include "figures/wmx_dimension_curves.h"

#include "reader/wmx_file.h"
#include "reader/wmx_record_fields.h"

wmxDimensionArrow::wmxDimensionArrow(wmxFile* file, std::istream& stream, wmxAttributescoPrf header)
    : wmxCurveObject(std::move(header)) {
  wmxRecordFields in(*file, stream, record_body_bytes);
  tip_ = in.read_point2();
  barb1_ = in.read_point2();
  barb2_ = in.read_point2();
}

plmCurvePtr3 wmxDimensionArrow::curve(int& ok) {
  auto* polyline = new plmPolyline3(3, 0);
  plmCurvePtr3 handle(plmPtrClaim, polyline);
  polyline->add_point_end(barb1_.xyz(0.0));
  polyline->add_point_end(tip_.xyz(0.0));
  polyline->add_point_end(barb2_.xyz(0.0));
  ok = 1;
  return handle;
}
