// LINE and CIRCLE records: the z rule, full circles against arcs, and the
// radius check that the curve translator reports once.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dimensions/wmx_dimension_string.h"
#include "figure_checks.h"
#include "figures/wmx_dimension_curves.h"
#include "figures/wmx_line.h"
#include "figures/wmx_object_error.h"

using testing::ElementsAre;
using testing::IsEmpty;
using wmxtest::curve_of;
using wmxtest::IsPoint;
using wmxtest::process;
using wmxtest::read_drawing;

namespace {

// Small drawings are built in memory, read, and checked at two points: the figures the file holds
// after reading, and the curves that translators hand out later. Messages follow the same split,
// with warnings about z arriving on the output channel during the read and radius errors on the
// error channel when a curve is requested. A test therefore inspects the read's messages first and
// only then makes a translator, whose argument is the object's position in the file. The later
// tests cover the attributes taken from a record's header and the class of figure chosen from its
// type code.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The finite double furthest below zero, not minus infinity; as an x coordinate it gets special
// treatment when a point is flattened.
constexpr double lowest = -1.7976931348623157e308;
constexpr double highest = 1.7976931348623157e308;
// Sweep ends are compared with EXPECT_EQ, so 1 + two_pi has to give exactly the same double as the
// translator's own sum.
constexpr double two_pi = 6.283185307179586;

TEST(LineTest, OffThePlaneWarnsOncePerRecordAndIsFlattened) {
  struct Case {
    const char* name;
    MxdPoint3 start, end;
    bool warns;
  };
  // One point off the plane is enough for a warning, and two still give a single one. NaN compares
  // unequal to zero and so counts as off the plane, while -0.0 compares equal to zero and passes
  // silently.
  const Case cases[] = {
      {"StartOff", {1, 2, 5}, {3, 4, 0}, true},
      {"BothOff", {1, 2, 5}, {3, 4, -7}, true},
      {"NaNIsOff", {1, 2, 0}, {3, 4, nan}, true},
      {"NegativeZeroIsOn", {1, 2, -0.0}, {3, 4, 0}, false},
      {"OnThePlane", {1, 2, 0}, {3, 4, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_drawing(MxdDrawing().line({.record_num = 31}, c.start, c.end));
    ASSERT_EQ(read->ok, 1);
    // ElementsAre matches the whole list, so a second warning for the same record would fail here.
    // The number in wx31 is the record_num given to the line.
    if (c.warns)
      EXPECT_THAT(read->output.messages(), ElementsAre("Warning: expecting zero in z axis (wx31)\n"));
    else
      EXPECT_THAT(read->output.messages(), IsEmpty());

    trnabsItem item = process(*read->file->make_translator(trnabsContext(), 0));
    const plmLine3* line = curve_of<plmLine3>(item, plmCurve3::plmLINE);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->start().x(), 1.0);
    EXPECT_EQ(line->start().y(), 2.0);
    EXPECT_EQ(line->start().z(), 0.0);
    EXPECT_EQ(line->end().x(), 3.0);
    EXPECT_EQ(line->end().y(), 4.0);
    // This also shows that the NaN was replaced, since a NaN left in place would not equal 0.0.
    EXPECT_EQ(line->end().z(), 0.0);
    EXPECT_THAT(read->error.messages(), IsEmpty());
  }
}

TEST(LineTest, WarningCategoryIsDoNotTranslate) {
  auto read = read_drawing(MxdDrawing().line({}, {0, 0, 1}, {1, 1, 0}));
  EXPECT_THAT(read->output.categories(), ElementsAre("DO_NOT_TRANSLATE"));
}

TEST(LineTest, LowestFiniteXMovesToTheHighestCornerWhenFlattened) {
  // Only the start is off the plane, at z 1, yet the flattening covers both points. With x at the
  // lowest value, x and y both become the highest value, so the -3 and -4 are lost.
  auto read = read_drawing(MxdDrawing().line({}, {lowest, -3, 1}, {lowest, -4, 0}));
  ASSERT_EQ(read->ok, 1);
  // The reference form of dynamic_cast throws if the object is another kind of figure, so no null
  // check is needed.
  const auto& line = dynamic_cast<const wmxLine&>(*read->file->objects().at(0));
  // Both points are flattened, the one that was already at z 0 included.
  EXPECT_THAT(line.start(), IsPoint(highest, highest, 0.0));
  EXPECT_THAT(line.end(), IsPoint(highest, highest, 0.0));
}

TEST(LineTest, LowestFiniteXOnThePlaneIsKept) {
  // The same x as in the test before, but with both z values at zero: no flattening takes place,
  // and the coordinates must come through unchanged.
  auto read = read_drawing(MxdDrawing().line({}, {lowest, -3, 0}, {1, 1, 0}));
  const auto& line = dynamic_cast<const wmxLine&>(*read->file->objects().at(0));
  EXPECT_THAT(line.start(), IsPoint(lowest, -3.0, 0.0));
}

TEST(LineTest, EveryRequestBuildsANewLine) {
  auto read = read_drawing(MxdDrawing().line({}, {0, 0, 0}, {0, 0, 0}));  // zero length is no fault
  // This handle has to stay in scope as long as curves is used, because curves is only a reference
  // to the translator it owns.
  trnabsTranslatorcoPrf translator = read->file->make_translator(trnabsContext(), 0);
  auto& curves = dynamic_cast<trnabsCurveTranslator&>(*translator);
  plmCurvePtr3 first, second;
  EXPECT_FALSE(curves.create_curve(first).failed());
  EXPECT_FALSE(curves.create_curve(second).failed());
  ASSERT_TRUE(first && second);
  // Both handles are still holding their curves here, so different addresses prove two separate
  // objects; had the first been released, its address could have been used again.
  EXPECT_NE(first.get(), second.get());
}

TEST(ArcTest, EqualAnglesGiveACircleAndOthersAnArc) {
  struct Case {
    const char* name;
    double start, end;
    bool circle;
    double sweep_end;
  };
  // Equal angles mean a circle, whatever their value. Otherwise an end below the start gets one
  // turn added: 5 to 1 ends at 1 + 6.283 = 7.283. For 10 to 1 the result is the same 7.283, still
  // less than 10, and no second turn follows. Angles 0 and two_pi differ, so they stay an arc. The
  // sweep_end of a circle row is not read.
  const Case cases[] = {
      {"BothZero", 0, 0, true, 0},
      {"FullTurnIsAnArc", 0, two_pi, false, two_pi},
      {"Ascending", 1, 2, false, 2},
      {"FiveToOne", 5, 1, false, 1 + two_pi},
      {"TenToOneTurnsOnce", 10, 1, false, 1 + two_pi},  // still below the start
      {"EqualNegative", -1, -1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_drawing(MxdDrawing().circle({}, {4, 5, 0}, 2.5, c.start, c.end));
    ASSERT_EQ(read->ok, 1);
    trnabsItem item = process(*read->file->make_translator(trnabsContext(), 0));
    // Points into the curve obtained from item, so item must stay alive until the axis checks
    // below are done.
    const giWorkplane3* plane = nullptr;
    if (c.circle) {
      const plmCircle3* circle = curve_of<plmCircle3>(item, plmCurve3::plmCIRCLE);
      ASSERT_NE(circle, nullptr);
      EXPECT_EQ(circle->radius(), 2.5);
      plane = &circle->workplane();
    } else {
      const plmArc3* arc = curve_of<plmArc3>(item, plmCurve3::plmARC);
      ASSERT_NE(arc, nullptr);
      EXPECT_EQ(arc->radius(), 2.5);
      // The start angle is passed on as recorded, even 10, which is more than a full turn; only
      // the end is adjusted.
      EXPECT_EQ(arc->start_angle(), c.start);
      EXPECT_EQ(arc->end_angle(), c.sweep_end);
      plane = &arc->workplane();
    }
    // Both kinds of curve share these checks: the centre becomes the plane's origin and the axes
    // stay those of the drawing.
    EXPECT_THAT(plane->origin(), IsPoint(4.0, 5.0, 0.0));
    EXPECT_THAT(plane->x_axis(), IsPoint(1.0, 0.0, 0.0));
    EXPECT_THAT(plane->y_axis(), IsPoint(0.0, 1.0, 0.0));
    EXPECT_THAT(plane->z_axis(), IsPoint(0.0, 0.0, 1.0));
    EXPECT_THAT(read->error.messages(), IsEmpty());
  }
}

TEST(ArcTest, CentreOffThePlaneWarnsAtReadAndIsFlattened) {
  // No angles are given, and the checks below expect a full circle. Flattening drops the z of 0.5
  // and leaves x and y as they were.
  auto read = read_drawing(MxdDrawing().circle({.record_num = 8}, {1, 2, 0.5}, 3));
  EXPECT_THAT(read->output.messages(), ElementsAre("Warning: expecting zero in z axis (wx8)\n"));
  trnabsItem item = process(*read->file->make_translator(trnabsContext(), 0));
  const plmCircle3* circle = curve_of<plmCircle3>(item, plmCurve3::plmCIRCLE);
  ASSERT_NE(circle, nullptr);
  EXPECT_THAT(circle->workplane().origin(), IsPoint(1.0, 2.0, 0.0));
}

// The message comes when the curve is first asked for, not while reading, and
// never again: the translator's latch keeps later requests from the figure.
TEST(ArcTest, RadiusNotPositiveIsReportedOnceAtTranslation) {
  // Negative zero compares equal to zero, so it must be refused like the other two.
  const double radii[] = {0.0, -0.0, -2.0};
  for (double radius : radii) {
    SCOPED_TRACE(radius);
    // The centre is at z 3 on purpose: the z warning has to appear at the read even though the
    // same record will later fail for its radius.
    auto read = read_drawing(MxdDrawing().circle({.record_num = 12}, {1, 1, 3}, radius, 0, 1));
    ASSERT_EQ(read->ok, 1);
    EXPECT_THAT(read->output.messages(), ElementsAre("Warning: expecting zero in z axis (wx12)\n"));
    // Has to be checked before the translator is used, since the radius message lands in this same
    // list.
    EXPECT_THAT(read->error.messages(), IsEmpty());

    wmxtest::expect_fails_reporting_once(*read->file->make_translator(trnabsContext(), 0), read->error,
                                         "Arc (wx12): Zero or negative radius not supported.\n");
  }
}

TEST(ArcTest, FailedRequestLeavesTheCallersHandleAloneOnceLatched) {
  auto read = read_drawing(MxdDrawing().circle({}, {0, 0, 0}, -1));
  trnabsTranslatorcoPrf translator = read->file->make_translator(trnabsContext(), 0);
  auto& curves = dynamic_cast<trnabsCurveTranslator&>(*translator);
  // Filled with a line beforehand, so that the first failing request can be seen to empty the
  // handle.
  plmCurvePtr3 handle(plmPtrClaim, new plmLine3(plmLineBounded, giPoint3(), giPoint3()));
  EXPECT_TRUE(curves.create_curve(handle).failed());
  EXPECT_FALSE(handle);  // the figure's empty result is handed out
  plmCurvePtr3 kept(plmPtrClaim, new plmLine3(plmLineBounded, giPoint3(), giPoint3()));
  // The address is noted before the second request; that request fails too, but must not touch the
  // handle it is given.
  plmCurve3* before = kept.get();
  EXPECT_TRUE(curves.create_curve(kept).failed());
  EXPECT_EQ(kept.get(), before);
  // Two failed requests, one message.
  EXPECT_EQ(read->error.messages().size(), 1u);
}

TEST(ArcTest, NaNRadiusGoesOnToTheKernel) {
  // A NaN is neither below nor equal to zero, so a test for a radius that is not positive lets it
  // through. The equal angles then make it a circle.
  auto read = read_drawing(MxdDrawing().circle({}, {0, 0, 0}, nan, 0, 0));
  trnabsItem item = process(*read->file->make_translator(trnabsContext(), 0));
  const plmCircle3* circle = curve_of<plmCircle3>(item, plmCurve3::plmCIRCLE);
  ASSERT_NE(circle, nullptr);
  // NaN is unequal even to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(circle->radius()));
  EXPECT_THAT(read->error.messages(), IsEmpty());
}

TEST(ArcTest, NoErrorChannelStillFails) {
  auto read = read_drawing(MxdDrawing().circle({}, {0, 0, 0}, -2));
  // The failure must show in the item's status even when there is no channel to report it on.
  read->file->set_error(nullptr);
  trnabsItem item = process(*read->file->make_translator(trnabsContext(), 0));
  EXPECT_TRUE(item.status.failed());
  EXPECT_THAT(read->error.messages(), IsEmpty());
}

TEST(CurveTranslatorTest, AttributesAreTheRecordHeaders) {
  auto read = read_drawing(
      MxdDrawing().layer(3, "WALLS", 1).line({.layer = 3, .colour = 2, .style = 1, .record_num = 77}, {}, {1, 0, 0}));
  // The line refers to layer 3, so the name WALLS and the visibility must come from the layer
  // table, while the name wx77 comes from the line's own record number.
  trnabsItem item = process(*read->file->make_translator(trnabsContext(), 0));
  EXPECT_EQ(wmxtest::name_of(item), "wx77");
  // Each getter returns a pointer that is null when the attribute is absent, so an ASSERT comes
  // before every dereference.
  ASSERT_NE(item.attributes.layer(), nullptr);
  EXPECT_EQ(item.attributes.layer()->number(), 3);
  EXPECT_EQ(item.attributes.layer()->name(), utString("WALLS"));
  ASSERT_NE(item.attributes.visible(), nullptr);
  EXPECT_EQ(*item.attributes.visible(), 1);
  ASSERT_NE(item.attributes.colour(), nullptr);
  EXPECT_FALSE(item.attributes.colour()->is_default());
  ASSERT_NE(item.attributes.curve_font(), nullptr);
  EXPECT_FALSE(item.attributes.curve_font()->is_default());
}

// Which figure a top-level record becomes, by its type code.
TEST(FigureDispatchTest, EachTypeBecomesItsFigure) {
  struct Case {
    int type;
    const char* kind;
  };
  // Codes 8 and 18 both become text. Types that have no figure class of their own become error
  // objects instead of stopping the read, and -128 and 127 are the two ends of a signed byte.
  const Case cases[] = {{2, "line"},       {3, "arc"},    {8, "text"},   {18, "text"},  {12, "dimension line"},
                        {13, "dimension arc"}, {19, "arrow"}, {0, "error"},  {1, "error"}, {10, "error"},
                        {22, "error"},     {-1, "error"}, {-128, "error"}, {127, "error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The record is followed by a line, which must still be read from its own bytes.
    auto read = read_drawing(MxdDrawing()
                                 .figure({.type = c.type}, std::string(48, '\x40'))
                                 .line({}, {1, 2, 0}, {3, 4, 0}));
    ASSERT_EQ(read->ok, 1);
    ASSERT_EQ(read->file->num_objects(), 2);
    const wmxObject* figure = read->file->objects()[0].get();
    // A dynamic_cast also succeeds for a base class, so the first match decides the kind. A class
    // derived from another one in this chain has to be tested before its base.
    std::string kind = dynamic_cast<const wmxDimensionLine*>(figure)  ? "dimension line"
                       : dynamic_cast<const wmxDimensionArc*>(figure) ? "dimension arc"
                       : dynamic_cast<const wmxLine*>(figure)         ? "line"
                       : dynamic_cast<const wmxArc*>(figure)          ? "arc"
                       : dynamic_cast<const wmxDimensionArrow*>(figure) ? "arrow"
                       : dynamic_cast<const wmxDimensionString*>(figure) ? "text"
                       : dynamic_cast<const wmxObjectError*>(figure)  ? "error"
                                                                       : "other";
    EXPECT_EQ(kind, c.kind);
    // Had the record before it consumed too few or too many bytes, these coordinates would come
    // out wrong or the line would not be found at all.
    const auto* line = dynamic_cast<const wmxLine*>(read->file->objects()[1].get());
    ASSERT_NE(line, nullptr);
    EXPECT_THAT(line->start(), IsPoint(1.0, 2.0, 0.0));
    EXPECT_THAT(line->end(), IsPoint(3.0, 4.0, 0.0));
  }
}

}  // namespace
