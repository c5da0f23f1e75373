// LINE (type 2) and CIRCLE (type 3) records: bounded lines, full circles and arcs.
#pragma once


#include "figures/wmx_curve_object.h"
#include "host/gi.h"

class wmxFile;
class wmxInputBuffer;

class wmxLine : public wmxCurveObject {
 public:
  // Reads start and end, then flattens both to z = 0 with one warning when
  // either is off the plane (the z rule).
  wmxLine(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header);
  ~wmxLine() override = default;
  plmCurvePtr3 curve(int& ok) override;

  const giPoint3& start() const { return start_; }
  const giPoint3& end() const { return end_; }

 private:
  giPoint3 start_;
  giPoint3 end_;
};

class wmxArc : public wmxCurveObject {
 public:
  wmxArc(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header);
  ~wmxArc() override = default;
  // Equal angles give a full circle; a radius that is not positive gives no
  // curve and one message on the error channel.
  plmCurvePtr3 curve(int& ok) override;

 private:
  giPoint3 centre_;
  double radius_ = 0.0;
  double start_angle_ = 0.0;
  double end_angle_ = 0.0;
};
