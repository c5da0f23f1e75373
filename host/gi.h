// Geometry primitives: points, directions, frames and transforms of doubles.
// Angles are in radians.
#pragma once

#include <limits>

class giPoint3 {
 public:
  giPoint3() = default;
  giPoint3(double x, double y, double z) : x_(x), y_(y), z_(z) {}
  double x() const { return x_; }
  double y() const { return y_; }
  double z() const { return z_; }
  // The lowest finite x is the kernel's "unset point" mark; a point carrying
  // it is moved to the highest finite corner before z changes.
  void set_z(double z) {
    if (x_ == std::numeric_limits<double>::lowest()) {
      x_ = std::numeric_limits<double>::max();
      y_ = std::numeric_limits<double>::max();
    }
    z_ = z;
  }

 private:
  double x_ = 0.0, y_ = 0.0, z_ = 0.0;
};

class giPoint2 {
 public:
  giPoint2() = default;
  giPoint2(double x, double y) : x_(x), y_(y) {}
  double x() const { return x_; }
  double y() const { return y_; }
  giPoint3 xyz(double z) const { return giPoint3(x_, y_, z); }

 private:
  double x_ = 0.0, y_ = 0.0;
};

enum giAxis { giAxisX = 0, giAxisY = 1, giAxisZ = 2 };

// A direction. Built from three doubles it is exactly that vector.
class giUnitVec3 {
 public:
  explicit giUnitVec3(giAxis axis)
      : x_(axis == giAxisX ? 1.0 : 0.0), y_(axis == giAxisY ? 1.0 : 0.0), z_(axis == giAxisZ ? 1.0 : 0.0) {}
  giUnitVec3(double x, double y, double z) : x_(x), y_(y), z_(z) {}
  double x() const { return x_; }
  double y() const { return y_; }
  double z() const { return z_; }

 private:
  double x_, y_, z_;
};

// A frame: origin and axes, x being y cross z.
class giWorkplane3 {
 public:
  giWorkplane3() : giWorkplane3(giPoint3(), giUnitVec3(giAxisY), giUnitVec3(giAxisZ)) {}
  giWorkplane3(const giPoint3& origin, const giUnitVec3& y_axis, const giUnitVec3& z_axis)
      : origin_(origin), x_axis_(giAxisX), y_axis_(y_axis), z_axis_(z_axis) {
    become(origin, y_axis, z_axis);
  }
  void become(const giPoint3& origin, const giUnitVec3& y_axis, const giUnitVec3& z_axis) {
    origin_ = origin;
    y_axis_ = y_axis;
    z_axis_ = z_axis;
    x_axis_ = giUnitVec3(y_axis.y() * z_axis.z() - y_axis.z() * z_axis.y(),
                         y_axis.z() * z_axis.x() - y_axis.x() * z_axis.z(),
                         y_axis.x() * z_axis.y() - y_axis.y() * z_axis.x());
  }
  const giPoint3& origin() const { return origin_; }
  const giUnitVec3& x_axis() const { return x_axis_; }
  const giUnitVec3& y_axis() const { return y_axis_; }
  const giUnitVec3& z_axis() const { return z_axis_; }

 private:
  giPoint3 origin_;
  giUnitVec3 x_axis_, y_axis_, z_axis_;
};

enum giXformTag { giXformIdentity = 0 };

// An affine transform, rows of a 3x4 matrix.
class giXform3 {
 public:
  explicit giXform3(giXformTag = giXformIdentity) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) m_[r][c] = r == c ? 1.0 : 0.0;
  }
  double operator()(int row, int column) const { return m_[row][column]; }
  bool is_identity() const {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        if (m_[r][c] != (r == c ? 1.0 : 0.0)) return false;
    return true;
  }

 private:
  double m_[3][4];
};
