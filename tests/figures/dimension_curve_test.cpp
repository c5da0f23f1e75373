// DIMLINE, DIMCIRCLE and DIMARROW records at top level.
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "figure_checks.h"

using testing::ElementsAre;
using testing::IsEmpty;
using wmxtest::curve_of;
using wmxtest::IsPoint;
using wmxtest::process;
using wmxtest::read_drawing;

namespace {

TEST(DimensionLineTest, BehavesAsALineUnderItsOwnRecordNumber) {
  auto read = read_drawing(MxdDrawing().dim_line({.record_num = 14}, {1, 2, 3}, {4, 5, 6}));
  ASSERT_EQ(read->ok, 1);
  // Both ends have a z other than zero, yet the line warns once, and it does so while reading,
  // before a translator is made.
  EXPECT_THAT(read->output.messages(), ElementsAre("Warning: expecting zero in z axis (wx14)\n"));
  trnabsItem item = process(*read->file->make_translator(trnabsContext(), 0));
  const plmLine3* line = curve_of<plmLine3>(item, plmCurve3::plmLINE);
  ASSERT_NE(line, nullptr);
  // The warning goes with flattening: x and y are kept and z becomes 0.
  EXPECT_THAT(line->start(), IsPoint(1.0, 2.0, 0.0));
  EXPECT_THAT(line->end(), IsPoint(4.0, 5.0, 0.0));
  EXPECT_EQ(wmxtest::name_of(item), "wx14");
}

TEST(DimensionArcTest, BehavesAsAnArc) {
  auto read = read_drawing(MxdDrawing()
                               .dim_arc({}, {1, 1, 0}, 2, 0.5, 0.5)
                               .dim_arc({}, {1, 1, 0}, 2, 3, 1)
                               .dim_arc({.record_num = 9}, {1, 1, 0}, 0, 0, 1));
  // The third arc has radius zero and the read still succeeds; its message appears when it is
  // translated.
  ASSERT_EQ(read->ok, 1);
  const trnabsItem circle = process(*read->file->make_translator(trnabsContext(), 0));
  // Equal start and end angles, here 0.5 and 0.5, mean a full circle and not an empty arc.
  EXPECT_NE(curve_of<plmCircle3>(circle, plmCurve3::plmCIRCLE), nullptr);
  const trnabsItem arc_item = process(*read->file->make_translator(trnabsContext(), 1));
  const plmArc3* arc = curve_of<plmArc3>(arc_item, plmCurve3::plmARC);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->start_angle(), 3.0);
  // The stored end 1 lies before the start 3, so a full turn is added: the end becomes about 7.283
  // and the arc sweeps about 4.283 radians.
  EXPECT_EQ(arc->end_angle(), 1.0 + 6.283185307179586);

  // One translator is asked twice here. The temporary lives until the call returns, so the
  // reference stays valid for both requests.
  wmxtest::expect_fails_reporting_once(*read->file->make_translator(trnabsContext(), 2), read->error,
                                       "Arc (wx9): Zero or negative radius not supported.\n");
}

TEST(DimensionArrowTest, RunsFromTheFirstBarbThroughTheTipToTheSecond) {
  struct Case {
    const char* name;
    MxdPoint2 tip, barb1, barb2;
  };
  const Case cases[] = {
      {"Arrowhead", {0, 0}, {-3, 1}, {-3, -1}},
      {"AllPointsCoincide", {2, 2}, {2, 2}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_drawing(MxdDrawing().dim_arrow({}, c.tip, c.barb1, c.barb2));
    ASSERT_EQ(read->ok, 1);
    EXPECT_THAT(read->output.messages(), IsEmpty());  // two-dimensional: no z to check
    trnabsItem item = process(*read->file->make_translator(trnabsContext(), 0));
    const plmPolyline3* arrow = curve_of<plmPolyline3>(item, plmCurve3::plmPOLYLINE);
    ASSERT_NE(arrow, nullptr);
    // The polyline is open, so no edge joins the two barbs.
    EXPECT_EQ(arrow->closed(), 0);
    // The record gives the tip first, but the curve has it in the middle: the arrowhead runs (-3,
    // 1), (0, 0), (-3, -1). Coinciding points are not merged; all three remain.
    EXPECT_THAT(arrow->points(), ElementsAre(IsPoint(c.barb1.x, c.barb1.y, 0.0), IsPoint(c.tip.x, c.tip.y, 0.0),
                                             IsPoint(c.barb2.x, c.barb2.y, 0.0)));
  }
}

}  // namespace
