#include "figures/wmx_line.h"

#include <cmath>

#include "reader/wmx_file.h"

namespace {

constexpr double two_pi = 6.283185307179586;

// NaN compares unequal to everything, so it counts as off the plane; -0.0 does not.
bool off_plane(const giPoint3& p) { return p.z() != 0.0; }

giWorkplane3 plane_at(const giPoint3& origin) {
  return giWorkplane3(origin, giUnitVec3(giAxisY), giUnitVec3(giAxisZ));
}

}  // namespace

bool wmx_flatten_to_plane(wmxFile* file, const wmxAttributes& header, giPoint3* points, int num_points) {
  bool any = false;
  for (int i = 0; i < num_points; ++i) any = any || off_plane(points[i]);
  if (!any) return false;
  if (trnabsOutput* channel = file->output())
    channel->message("DO_NOT_TRANSLATE", "Warning: expecting zero in z axis (wx%d)\n",
                     static_cast<int>(header.record_num()));
  for (int i = 0; i < num_points; ++i) points[i].set_z(0.0);
  return true;
}

wmxLine::wmxLine(wmxFile* file, std::istream& stream, wmxAttributescoPrf header)
    : wmxCurveObject(std::move(header)) {
  giPoint3 points[2];
  points[0] = file->read_point3(stream);
  points[1] = file->read_point3(stream);
  wmx_flatten_to_plane(file, this->header(), points, 2);
  start_ = points[0];
  end_ = points[1];
}

plmCurvePtr3 wmxLine::curve(int& ok) {
  plmCurvePtr3 line(plmPtrClaim, new plmLine3(plmLineBounded, start_, end_));
  ok = 1;
  return line;
}

wmxArc::wmxArc(wmxFile* file, std::istream& stream, wmxAttributescoPrf header)
    : wmxCurveObject(std::move(header)), file_(file) {
  centre_ = file->read_point3(stream);
  radius_ = file->read_double(stream);
  start_angle_ = file->read_double(stream);
  end_angle_ = file->read_double(stream);
  wmx_flatten_to_plane(file, this->header(), &centre_, 1);
}

plmCurvePtr3 wmxArc::curve(int& ok) {
  ok = 0;
  if (radius_ <= 0.0) {  // a NaN radius passes on to the kernel
    if (trnabsOutput* channel = file_->error())
      channel->message("DO_NOT_TRANSLATE", "Arc (wx%d): Zero or negative radius not supported.\n",
                       static_cast<int>(header().record_num()));
    return plmCurvePtr3();
  }
  giWorkplane3 plane = plane_at(centre_);
  plmCurve3* curve = nullptr;
  if (start_angle_ == end_angle_) {
    curve = new plmCircle3(radius_, plane);
  } else {
    double sweep_end = end_angle_;
    if (start_angle_ > end_angle_) sweep_end += two_pi;  // once, even if still below the start
    curve = new plmArc3(start_angle_, sweep_end, radius_, plane);
  }
  ok = 1;
  return plmCurvePtr3(plmPtrClaim, curve);
}
