// HOLE records: the positions they take from the hole-position table, the
// holes' names, their place in the object list and the range check.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "figure_checks.h"
#include "figures/wmx_hole.h"

using testing::ElementsAre;
using testing::IsEmpty;
using wmxtest::curve_of;
using wmxtest::IsPoint;
using wmxtest::name_of;
using wmxtest::process;
using wmxtest::read_drawing;

namespace {

// A table of `n` positions, entry k at (k, 10 k, 0).
MxdDrawing& add_positions(MxdDrawing& drawing, int n) {
  // Entry k is recognisable by its coordinates, so a test can tell from a circle's origin which
  // entry the hole took.
  for (int k = 0; k < n; ++k) drawing.hole_position({double(k), 10.0 * k, 0});
  return drawing;
}

// Translates in object list order, so the names also show the order in which the figures were
// appended.
std::vector<std::string> translated_names(wmxtest::ReadResult& read) {
  std::vector<std::string> names;
  for (int i = 0; i < read.file->num_objects(); ++i)
    names.push_back(name_of(process(*read.file->make_translator(trnabsContext(), i))));
  return names;
}

TEST(HoleTest, HolesTakeConsecutivePositionsAndAreNamedByIndex) {
  MxdDrawing drawing;
  // Three holes starting at position 5 use entries 5, 6 and 7 of a table of 8, so the range ends
  // exactly at the table's last entry.
  drawing.layer(4, "DRILL", 1).hole({.layer = 4, .colour = 3, .record_num = 17}, 3, 10.0, 5);
  auto read = read_drawing(add_positions(drawing, 8));
  ASSERT_EQ(read->ok, 1);
  EXPECT_EQ(read->file->num_hole_groups(), 1);
  ASSERT_EQ(read->file->num_objects(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    trnabsItem item = process(*read->file->make_translator(trnabsContext(), i));
    EXPECT_EQ(name_of(item), "wx17_Hole_" + std::to_string(i));
    ASSERT_NE(item.attributes.layer(), nullptr);  // the group's header, shared
    EXPECT_EQ(item.attributes.layer()->number(), 4);
    const plmCircle3* circle = curve_of<plmCircle3>(item, plmCurve3::plmCIRCLE);
    ASSERT_NE(circle, nullptr);
    // The record stores the diameter, 10; the circle gets half of it.
    EXPECT_EQ(circle->radius(), 5.0);
    EXPECT_THAT(circle->workplane().origin(), IsPoint(5.0 + i, 10.0 * (5 + i), 0.0));
    EXPECT_THAT(circle->workplane().x_axis(), IsPoint(1.0, 0.0, 0.0));
    EXPECT_THAT(circle->workplane().z_axis(), IsPoint(0.0, 0.0, 1.0));
  }
  EXPECT_THAT(read->output.messages(), IsEmpty());
  EXPECT_THAT(read->error.messages(), IsEmpty());
}

TEST(HoleTest, RangePastTheTableFailsTheReadAfterTheHolesBeforeIt) {
  MxdDrawing drawing;
  drawing.hole({}, 3, 1.0, 5);
  // The holes want entries 5, 6 and 7, but 7 positions end at entry 6. Holes 0 and 1 are made and
  // stay in the list; hole 2 fails the read.
  auto read = read_drawing(add_positions(drawing, 7).text_string("after"));
  EXPECT_EQ(read->ok, 0);
  EXPECT_THAT(read->error.messages(), ElementsAre("This file contains unsupported data and could not be read\n"));
  EXPECT_EQ(read->file->positions().size(), 7u);  // the table was read first
  EXPECT_THAT(read->file->strings(), IsEmpty());  // and nothing after the holes
  ASSERT_EQ(read->file->num_objects(), 2);
  EXPECT_EQ(dynamic_cast<const wmxHole&>(*read->file->objects()[1]).index(), 1);
}

TEST(HoleTest, FirstPositionsFromTwoToTheThirtyFirstAreOutOfRange) {
  // These are 2^31 and 2^32 - 1. Taken as signed 32-bit numbers they would be negative and could
  // slip under a check of the upper end alone.
  const std::uint32_t firsts[] = {2147483648u, 4294967295u};
  for (std::uint32_t first : firsts) {
    SCOPED_TRACE(first);
    MxdDrawing drawing;
    drawing.hole({}, 2, 1.0, first);
    auto read = read_drawing(add_positions(drawing, 4));
    EXPECT_EQ(read->ok, 0);
    // Two holes over 4 positions are well within the limit on the total number of holes, so it is
    // the range check that refuses them.
    EXPECT_EQ(read->file->num_objects(), 0);  // fails on the first hole
    EXPECT_EQ(read->error.messages().size(), 1u);
  }
}

TEST(HoleTest, CountZeroOrNegativeAppendsNothingWhateverTheFirstPosition) {
  const int counts[] = {0, -1, -32768};
  for (int count : counts) {
    SCOPED_TRACE(count);
    // The first position is far outside the table, which is empty here, but with no hole to make
    // it is not checked. The line that follows is still read and is the one object.
    auto read = read_drawing(MxdDrawing().hole({}, count, 1.0, 4000000000u).line({}, {}, {1, 1, 0}));
    EXPECT_EQ(read->ok, 1);
    EXPECT_EQ(read->file->num_objects(), 1);
    EXPECT_THAT(read->error.messages(), IsEmpty());
  }
}

TEST(HoleTest, PositionOffThePlaneWarnsWithRecordAndHoleNumbers) {
  // NaN compares unequal to zero, so it counts as off the plane and warns like any other z.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto read = read_drawing(MxdDrawing()
                               .hole({.record_num = 40}, 3, 2.0, 0)
                               .hole({.record_num = 41}, 1, 2.0, 1)  // shares position 1
                               .hole_position({1, 1, 0})
                               .hole_position({2, 3, 2})
                               .hole_position({4, 5, nan}));
  ASSERT_EQ(read->ok, 1);
  // Hole 0 of record 40 takes the entry with z 0 and stays silent. Entry 1 warns twice, once for
  // each group that uses it, under that group's own record and hole number.
  EXPECT_THAT(read->output.messages(), ElementsAre("Warning: expecting zero in z axis (wx40_Hole_1)\n",
                                                   "Warning: expecting zero in z axis (wx40_Hole_2)\n",
                                                   "Warning: expecting zero in z axis (wx41_Hole_0)\n"));
  EXPECT_THAT(read->output.categories(), ElementsAre("DO_NOT_TRANSLATE", "DO_NOT_TRANSLATE", "DO_NOT_TRANSLATE"));
  const trnabsItem item = process(*read->file->make_translator(trnabsContext(), 1));
  const plmCircle3* circle = curve_of<plmCircle3>(item, plmCurve3::plmCIRCLE);
  ASSERT_NE(circle, nullptr);
  EXPECT_THAT(circle->workplane().origin(), IsPoint(2.0, 3.0, 0.0));
  EXPECT_EQ(read->file->positions()[1].z(), 2.0);  // each hole flattens its own copy
}

TEST(HoleTest, PositionAtTheLowestFiniteXMovesToTheHighestCornerWhenFlattened) {
  // The z of 1 is what makes the hole flatten its position. Both x and y then come out as the
  // largest finite double, although the stored y is 0.
  auto read = read_drawing(MxdDrawing().hole({}, 1, 2.0, 0).hole_position({-1.7976931348623157e308, 0, 1}));
  ASSERT_EQ(read->ok, 1);
  const auto& hole = dynamic_cast<const wmxHole&>(*read->file->objects().at(0));
  EXPECT_THAT(hole.position(), IsPoint(1.7976931348623157e308, 1.7976931348623157e308, 0.0));
}

TEST(HoleTest, HolesFollowEveryOtherFigureGroupAfterGroup) {
  auto read = read_drawing(MxdDrawing()
                               .hole({.record_num = 1}, 2, 1.0, 1)
                               .line({.record_num = 2}, {}, {1, 0, 0})
                               .hole({.record_num = 3}, 1, 1.0, 0)
                               .circle({.record_num = 4}, {}, 1.0)
                               .hole_position({})
                               .hole_position({})
                               .hole_position({}));
  ASSERT_EQ(read->ok, 1);
  EXPECT_EQ(read->file->num_hole_groups(), 2);
  // Holes go to the end of the object list whatever their place among the records, and keep the
  // order of their groups: record 1 comes before record 3, after the line and the circle.
  EXPECT_THAT(translated_names(*read), ElementsAre("wx2", "wx4", "wx1_Hole_0", "wx1_Hole_1", "wx3_Hole_0"));
}

TEST(HoleTest, DiameterZeroGivesRadiusZeroWithoutMessage) {
  auto read = read_drawing(MxdDrawing().hole({}, 1, 0.0, 0).hole_position({}));
  const trnabsItem item = process(*read->file->make_translator(trnabsContext(), 0));
  const plmCircle3* circle = curve_of<plmCircle3>(item, plmCurve3::plmCIRCLE);
  ASSERT_NE(circle, nullptr);
  // Unlike a dimension arc, which fails on a radius of zero, a hole of diameter 0 still yields its
  // circle.
  EXPECT_EQ(circle->radius(), 0.0);
  EXPECT_THAT(read->error.messages(), IsEmpty());
}

}  // namespace

namespace {

// `uses` rounds of HOLE records over the same `num_positions` positions,
// each record of at most 32767 holes: every position is used `uses` times.
std::unique_ptr<wmxtest::ReadResult> read_reusing_groups(int uses, int num_positions) {
  // A round over 100000 positions needs four records: three of 32767 holes and one of the
  // remaining 1699. The first position of each record moves on by 32767, so within a round no
  // position is used twice.
  MxdDrawing drawing;
  for (int round = 0; round < uses; ++round)
    for (int first = 0; first < num_positions; first += 32767)
      drawing.hole({}, std::min(32767, num_positions - first), 1.0, static_cast<std::uint32_t>(first));
  return read_drawing(add_positions(drawing, num_positions));
}

}  // namespace

// Drilling, chamfering and tapping share positions: up to 8 uses of each
// position (and a margin of 65536 holes) read.
TEST(HoleTest, EachPositionUsedByEightGroupsStillReads) {
  // 800000 holes against a bound of 8 x 100000 + 65536 = 865536.
  auto read = read_reusing_groups(8, 100000);
  ASSERT_EQ(read->ok, 1);
  EXPECT_EQ(read->file->num_objects(), 800000);
  EXPECT_THAT(read->error.messages(), IsEmpty());
}

TEST(HoleTest, HolesFarBeyondThePositionTableAreRefusedBeforeAnyIsMade) {
  auto read = read_reusing_groups(9, 100000);  // 900000 holes: past 8 x 100000 + 65536
  EXPECT_EQ(read->ok, 0);
  // An empty list shows that the total is checked up front: these ranges all lie inside the table,
  // so checking hole by hole would have made some.
  EXPECT_EQ(read->file->num_objects(), 0);
  EXPECT_THAT(read->error.messages(),
              ElementsAre("This file contains unsupported data and could not be read\n"));
}

TEST(HoleTest, ReusingPositionsWithinTheMarginStillReads) {
  // The bound for this table is 8 x 32767 + 65536 = 327672. The holes beyond the first use of each
  // position number 65534, which is below the margin by itself.
  auto read = read_reusing_groups(3, 32767);  // 98301 holes
  ASSERT_EQ(read->ok, 1);
  EXPECT_EQ(read->file->num_objects(), 98301);
}

TEST(HoleTest, TheBoundIsEightUsesOfEveryPositionAndTheMargin) {
  // 2 positions: 8 x 2 + 65536 = 65552 holes may be asked for. Two long
  // groups run out of the table, but only once holes are made: within the
  // bound some are made first, one hole beyond it and none is.
  for (int beyond : {0, 1}) {
    SCOPED_TRACE(beyond);
    MxdDrawing drawing;
    // The eight short groups ask for 16 holes and the two long ones for 65534, together 65550. The
    // last group adds 2 to reach the bound of 65552 exactly, or 3 to pass it by one.
    for (int g = 0; g < 8; ++g) drawing.hole({}, 2, 1.0, 0);
    for (int g = 0; g < 2; ++g) drawing.hole({}, 32767, 1.0, 0);
    drawing.hole({}, 2 + beyond, 1.0, 0);
    auto read = read_drawing(add_positions(drawing, 2));
    EXPECT_EQ(read->ok, 0);
    // Within the bound, the short groups make 16 holes and the first long group makes 2 more
    // before it needs a third position: 18 in all.
    EXPECT_EQ(read->file->num_objects(), beyond == 0 ? 18 : 0);
  }
}

TEST(HoleTest, OneHolePerPositionHasNoLimit) {
  MxdDrawing drawing;
  const int num_groups = 40;  // 40 x 32767 = 1310680 holes, each its own position
  // Group g starts at g x 32767, right after the last position of the group before it, so no
  // position is shared. The total grows with the table and stays far below eight uses per
  // position.
  for (int g = 0; g < num_groups; ++g) drawing.hole({}, 32767, 1.0, static_cast<std::uint32_t>(g) * 32767u);
  for (int k = 0; k < num_groups * 32767; ++k) drawing.hole_position({double(k), 0.0, 0.0});
  auto read = read_drawing(drawing);
  ASSERT_EQ(read->ok, 1);
  EXPECT_EQ(read->file->num_objects(), num_groups * 32767);
}
