/*
 * Reads lines and arcs from their records and builds a new kernel curve on each request. The
 * constructors read the whole body first and then bring the points to z = 0, so curve() works from
 * stored, flattened points. Reading problems are reported through the file's warnings, an arc's
 * radius only when its curve is asked for.
 */
#include "figures/wmx_line.h"

#include "figures/wmx_plane.h"
#include "reader/wmx_file.h"
#include "reader/wmx_format.h"
#include "reader/wmx_input_buffer.h"

namespace {

constexpr double two_pi = 6.283185307179586;

// One warning per record, however many of its points were off the plane.
void flatten_record(wmxFile* file, const wmxAttributes& header, giPoint3* points, int num_points) {
  if (wmx_flatten_to_plane(points, num_points))
    file->read_warning("Warning: expecting zero in z axis (wx%d)\n", static_cast<int>(header.record_num()));
}

}  // namespace

wmxLine::wmxLine(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header)
    : wmxCurveObject(std::move(header)) {
  giPoint3 points[2];
  in.read_part(record_body_bytes, [&points](wmxInputBuffer& part) {
    points[0] = part.read_point3();
    points[1] = part.read_point3();
  });
  // The parameter was moved into the base class and hides the accessor of the same name, hence
  // this->header().
  flatten_record(file, this->header(), points, 2);
  start_ = points[0];
  end_ = points[1];
}

plmCurvePtr3 wmxLine::curve(int& ok) {
  plmCurvePtr3 line(plmPtrClaim, new plmLine3(plmLineBounded, start_, end_));
  ok = 1;
  return line;
}

wmxArc::wmxArc(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header)
    : wmxCurveObject(std::move(header)) {
  in.read_part(record_body_bytes, [this](wmxInputBuffer& part) {
    centre_ = part.read_point3();
    radius_ = part.read_double();
    start_angle_ = part.read_double();
    end_angle_ = part.read_double();
  });
  flatten_record(file, this->header(), &centre_, 1);
}

plmCurvePtr3 wmxArc::curve(int& ok) {
  ok = 0;
  if (radius_ <= 0.0) {  // a NaN radius passes on to the kernel
    if (trnabsOutput* channel = header().file()->error())
      channel->message("DO_NOT_TRANSLATE", "Arc (wx%d): Zero or negative radius not supported.\n",
                       static_cast<int>(header().record_num()));
    return plmCurvePtr3();
  }
  giWorkplane3 plane = wmx_world_workplane(centre_);
  plmCurve3* curve = nullptr;
  // An exact comparison: 0 to 0 is a full circle, while 0 to 2 pi takes the arc branch.
  if (start_angle_ == end_angle_) {
    curve = new plmCircle3(radius_, plane);
  } else {
    double sweep_end = end_angle_;
    // Puts the end after the start when the arc passes angle zero: 5 to 1 becomes 5 to about 7.28.
    if (start_angle_ > end_angle_) sweep_end += two_pi;  // once, even if still below the start
    curve = new plmArc3(start_angle_, sweep_end, radius_, plane);
  }
  ok = 1;
  return plmCurvePtr3(plmPtrClaim, curve);
}
