// Geometry kernel: curves on the heap, held through owning handles.
#pragma once

#include <vector>

#include "host/gi.h"
#include "host/ut_counted.h"
#include "support/ut_pool.h"

// Every figure asks for its curve, which the host turns into its model at
// once: pooled, the block of one curve serves the next.
class plmCurve3 : public utCounted, public utPooled {
 public:
  enum plmCurveType { plmLINE, plmCIRCLE, plmARC, plmPOLYLINE };
  virtual ~plmCurve3() = default;
  virtual plmCurveType type() const = 0;
};

enum plmLineTag { plmLineBounded = 0 };

class plmLine3 : public plmCurve3 {
 public:
  plmLine3(plmLineTag, const giPoint3& start, const giPoint3& end) : start_(start), end_(end) {}
  plmCurveType type() const override { return plmLINE; }
  const giPoint3& start() const { return start_; }
  const giPoint3& end() const { return end_; }

 private:
  giPoint3 start_, end_;
};

// The full circle about the workplane origin, in its xy plane.
class plmCircle3 : public plmCurve3 {
 public:
  plmCircle3(double radius, const giWorkplane3& plane) : radius_(radius), plane_(plane) {}
  plmCurveType type() const override { return plmCIRCLE; }
  double radius() const { return radius_; }
  const giWorkplane3& workplane() const { return plane_; }

 private:
  double radius_;
  giWorkplane3 plane_;
};

// Runs from the start angle towards the end angle, anticlockwise about the
// workplane z axis, angles measured from its x axis.
class plmArc3 : public plmCurve3 {
 public:
  plmArc3(double start_angle, double end_angle, double radius, const giWorkplane3& plane)
      : start_angle_(start_angle), end_angle_(end_angle), radius_(radius), plane_(plane) {}
  plmCurveType type() const override { return plmARC; }
  double start_angle() const { return start_angle_; }
  double end_angle() const { return end_angle_; }
  double radius() const { return radius_; }
  const giWorkplane3& workplane() const { return plane_; }

 private:
  double start_angle_, end_angle_, radius_;
  giWorkplane3 plane_;
};

// An open polyline through its points in the order added.
class plmPolyline3 : public plmCurve3 {
 public:
  // num_points_hint: how many points will follow; closed: 0 for an open polyline.
  plmPolyline3(int num_points_hint, int closed) : closed_(closed) {
    if (num_points_hint > 0 && num_points_hint <= 64) points_.reserve(static_cast<unsigned>(num_points_hint));
  }
  plmCurveType type() const override { return plmPOLYLINE; }
  void add_point_end(const giPoint3& point) { points_.push_back(point); }
  const std::vector<giPoint3>& points() const { return points_; }
  int closed() const { return closed_; }

 private:
  std::vector<giPoint3> points_;
  int closed_;
};

enum plmPtrClaimTag { plmPtrClaim = 0 };

// The empty handle stands for no curve; copies share the curve.
class plmCurvePtr3 {
 public:
  plmCurvePtr3() = default;
  plmCurvePtr3(plmPtrClaimTag, plmCurve3* curve) : p_(curve) {}
  plmCurve3* get() const { return p_.get(); }
  plmCurve3* operator->() const { return p_.get(); }
  explicit operator bool() const { return static_cast<bool>(p_); }

 private:
  utCountedPtr<plmCurve3> p_;
};
