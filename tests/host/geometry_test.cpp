// Geometry primitives and kernel curves: the set_z rule, workplane axes,
// shared curve handles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "host/gi.h"
#include "host/plm.h"

namespace {

// These tests pin down the value types and curve handles that translators build their results
// from. Expected numbers are compared exactly, with no tolerance, so inputs are chosen whose
// results need no rounding. The table-driven cases name each row through SCOPED_TRACE, so a
// failure tells which row broke. The three limits here feed the set_z table, where a lowest x is
// the mark of an unset point and its nearest neighbours must not be taken for it.
constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The mark is read from x alone. With x at the lowest double, both x and y jump to the highest,
// even when y was an ordinary 5; with x at 0, a lowest y stays as it is. The test for the mark
// must be exact: minus infinity and the very next double above the lowest are both left alone. z
// becomes 7 in every row.
TEST(GiPoint3, SetZMovesOnlyTheUnsetMarkToTheHighestCorner) {
  const struct {
    const char* name;
    giPoint3 point;
    double x, y;  // after set_z(7)
  } cases[] = {
      {"UnsetMark", {kLowest, kLowest, 1}, kMax, kMax},
      {"UnsetMarkWithOrdinaryY", {kLowest, 5, 1}, kMax, kMax},
      {"OrdinaryPoint", {1, 2, 3}, 1, 2},
      {"LowestYOnly", {0, kLowest, 3}, 0, kLowest},
      {"MinusInfinityIsNotTheMark", {-kInf, 2, 3}, -kInf, 2},
      {"NextAboveLowest", {std::nextafter(kLowest, 0.0), 2, 3}, std::nextafter(kLowest, 0.0), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    giPoint3 p = c.point;
    p.set_z(7);
    EXPECT_EQ(p.x(), c.x);
    EXPECT_EQ(p.y(), c.y);
    EXPECT_EQ(p.z(), 7);
  }
}

TEST(GiPoint2, XyzAddsTheGivenZ) {
  const giPoint3 p = giPoint2(1.5, -2).xyz(3);
  EXPECT_EQ(p.x(), 1.5);
  EXPECT_EQ(p.y(), -2);
  EXPECT_EQ(p.z(), 3);
}

TEST(GiUnitVec3, AxisTagsGiveTheWorldAxes) {
  const giUnitVec3 y(giAxisY), z(giAxisZ);
  // The tags' numeric values are fixed too: each is the index of the component that is 1.
  EXPECT_EQ(giAxisY, 1);
  EXPECT_EQ(giAxisZ, 2);
  EXPECT_EQ(std::make_tuple(y.x(), y.y(), y.z()), std::make_tuple(0.0, 1.0, 0.0));
  EXPECT_EQ(std::make_tuple(z.x(), z.y(), z.z()), std::make_tuple(0.0, 0.0, 1.0));
}

// Worked row "Rotated": y (-0.6,0.8,0) cross z (0,0,1) is (0.8*1 - 0*0, 0*0 - (-0.6)*1, 0), which
// is (0.8,0.6,0). Swapping the operands would flip every sign. A zero that comes out negative
// still passes, since -0.0 equals 0.0.
TEST(GiWorkplane3, XAxisIsYCrossZAlsoAfterBecome) {
  using V = std::tuple<double, double, double>;
  const struct {
    const char* name;
    V y, z, x;
  } cases[] = {
      {"WorldAxes", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {"ZPointingDown", {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
      {"YAlongWorldX", {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {"ZAlongWorldX", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"Rotated", {-0.6, 0.8, 0}, {0, 0, 1}, {0.8, 0.6, 0}},
  };
  const auto vec = [](const V& v) { return giUnitVec3(std::get<0>(v), std::get<1>(v), std::get<2>(v)); };
  const auto tuple_of = [](const giUnitVec3& v) { return V(v.x(), v.y(), v.z()); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const giPoint3 origin(1, 2, 3);
    const giWorkplane3 made(origin, vec(c.y), vec(c.z));
    // Starts with a different origin and different axes, so a part that become() failed to replace
    // would show up.
    giWorkplane3 moved(giPoint3(9, 9, 9), giUnitVec3(giAxisZ), giUnitVec3(giAxisY));
    moved.become(origin, vec(c.y), vec(c.z));
    // The cast gives both pointers one type, which the braced list needs for its element type to
    // be deduced.
    for (const giWorkplane3* plane : {&made, static_cast<const giWorkplane3*>(&moved)}) {
      EXPECT_EQ(tuple_of(plane->x_axis()), c.x);
      EXPECT_EQ(tuple_of(plane->y_axis()), c.y);
      EXPECT_EQ(tuple_of(plane->z_axis()), c.z);
      EXPECT_EQ(std::make_tuple(plane->origin().x(), plane->origin().y(), plane->origin().z()),
                std::make_tuple(1.0, 2.0, 3.0));
    }
  }
}

TEST(GiXform3, IdentityTagGivesTheIdentity) {
  const giXform3 t(giXformIdentity);
  EXPECT_TRUE(t.is_identity());
  // The matrix has three rows and four columns. Column 3 never equals a row index, so the last
  // column must be all zeros.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t(r, c), r == c ? 1.0 : 0.0);
}

TEST(PlmCurvePtr3, ACopyKeepsTheCurveAfterTheSourceIsGone) {
  plmCurvePtr3 copy;
  EXPECT_FALSE(copy);
  {
    plmCurvePtr3 source(plmPtrClaim, new plmLine3(plmLineBounded, giPoint3(1, 2, 3), giPoint3(4, 5, 6)));
    copy = source;
    // Equal pointers show that the handles share one curve and that assignment made no clone.
    EXPECT_EQ(copy.get(), source.get());
  }
  ASSERT_TRUE(copy);
  // Must hold before the downcast below, so a wrong type ends the test here.
  ASSERT_EQ(copy->type(), plmCurve3::plmLINE);
  EXPECT_EQ(static_cast<const plmLine3*>(copy.get())->end().z(), 6);
}

TEST(PlmPolyline3, KeepsItsPointsInTheOrderAdded) {
  plmPolyline3 polyline(3, 0);
  // The values are out of order on purpose, so sorting or adding at the front would be noticed.
  for (double x : {3.0, 1.0, 2.0}) polyline.add_point_end(giPoint3(x, 0, 0));
  ASSERT_EQ(polyline.points().size(), 3u);
  EXPECT_EQ(polyline.points()[0].x(), 3);
  EXPECT_EQ(polyline.points()[1].x(), 1);
  EXPECT_EQ(polyline.points()[2].x(), 2);
  EXPECT_EQ(polyline.closed(), 0);
}

}  // namespace
