/*
 * Checks how a model becomes a drawing: the helpers that read a sweep, dash pattern, colour, line
 * width, text frame or bold font from an item, and then prepare_drawing, which picks the items and
 * layers and measures the extent. The helper tests walk tables of cases, edge values included. The
 * prepare_drawing tests build small models by hand, pass them in with or without a LayerChoice,
 * and compare the kept items, the layers with their visibility, the extent and the exact warnings.
 * One test also runs the SVG and DXF writers, to show that both report the same items as left out.
 */
#include "convert/drawing/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model_builder.h"
#include "convert/formats/dxf/dxf_writer.h"
#include "convert/formats/svg/svg_writer.h"

namespace mxd {
namespace {

using namespace test;

constexpr double pi = 3.141592653589793;

TEST(ArcSweep, RunsAnticlockwiseFromStartToEnd) {
  struct Case {
    const char* name;
    double start, end, sweep;
  };
  // Where the end lies below the start, whole turns are added. From 10 to 1 + 2 pi (about 7.283)
  // the difference is -2.717; fmod keeps the sign, and adding 2 pi gives 3.566. A difference of
  // zero or of a whole turn either way means a full circle, and anything longer is cut to one
  // turn.
  const Case cases[] = {
      {"QuarterTurn", 0, pi / 2, pi / 2},
      {"EndPushedPastTwoPi", 5, 1 + two_pi, 1 + two_pi - 5},
      {"EndStillBelowStartGoesRoundTheOtherWay", 10, 1 + two_pi, std::fmod(1 + two_pi - 10, two_pi) + two_pi},
      {"EndBeforeStart", pi, pi / 2, 1.5 * pi},
      {"FullTurn", 0, two_pi, two_pi},
      {"MoreThanAFullTurn", 0, 10, two_pi},
      {"EqualAnglesAreAFullCircle", 1, 1, two_pi},
      {"MinusAFullTurnIsAFullCircle", two_pi, 0, two_pi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Curve arc;
    arc.type = Curve::Type::kArc;
    arc.start_angle = c.start;
    arc.end_angle = c.end;
    const double sweep = arc_sweep(arc);
    EXPECT_NEAR(sweep, c.sweep, 1e-12);
    // The result lies above 0 and goes up to a full turn inclusive, so an arc is never empty, even
    // when its two angles are equal.
    EXPECT_GT(sweep, 0);
    EXPECT_LE(sweep, two_pi);
  }
}

TEST(DashPattern, ComesFromTheSegmentsOrElseTheFontName) {
  struct Case {
    const char* name;
    Item item;
    std::vector<double> expected;
  };
  // Lengths alternate between dash and gap, starting with a dash, and a dash of 0 is a dot. An odd
  // list is doubled to keep that alternation: {3, 1, 0} becomes dash 3, gap 1, dot, gap 3, dash 1,
  // gap 0. An empty result means a solid line. Segments go before the name even when they add up
  // to zero, so "dashed" with {0, 0} is solid.
  const Case cases[] = {
      {"NoFont", line({}, {}), {}},
      {"DefaultFont", line({}, {}).default_font(), {}},
      {"Solid", line({}, {}).font("solid"), {}},
      {"Dashed", line({}, {}).font("dashed"), {2, 1}},
      {"Dotted", line({}, {}).font("dotted"), {0, 1}},
      {"OnePointChain", line({}, {}).font("onepointchain", {2, 1, 0, 1}), {2, 1, 0, 1}},
      {"TwoPointChain", line({}, {}).font("twopointchain", {2, 1, 0, 1, 0, 1}), {2, 1, 0, 1, 0, 1}},
      {"ChainWithoutSegments", line({}, {}).font("twopointchain"), {2, 1, 0, 1, 0, 1}},
      {"SegmentsWinOverTheName", line({}, {}).font("dashed", {5, 2}), {5, 2}},
      {"OddCountRepeatsSoDashesAndGapsAlternate", line({}, {}).font("x", {3, 1, 0}), {3, 1, 0, 3, 1, 0}},
      {"NegativeLengthsCountAsLengths", line({}, {}).font("x", {-2, 1}), {2, 1}},
      {"ZeroTotalIsSolid", line({}, {}).font("dashed", {0, 0}), {}},
      {"UnknownNameIsSolid", line({}, {}).font("wavy"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dash_pattern(c.item.attributes), c.expected);
  }
}

TEST(Palette, MapsTheEightFrameworkColoursAndFallsBackToTheDefault) {
  struct Case {
    std::optional<int> colour;
    const char* svg;
    int aci;
  };
  // DXF black is CAD's 7 (black on white, white on black), white a grey that shows on both.
  const Case cases[] = {{0, "#000000", 7}, {1, "#FF0000", 1}, {2, "#E6C800", 2}, {3, "#00B000", 3},
                        {4, "#00B0B0", 4}, {5, "#0000FF", 5}, {6, "#D000D0", 6}, {7, "#B0B0B0", 9},
                        {{}, "#000000", 256}, {8, "#000000", 256}, {-1, "#000000", 256}};
  for (const Case& c : cases) {
    // 999 only labels the case without a colour in the trace; it is not passed to the code under
    // test.
    SCOPED_TRACE(c.colour ? *c.colour : 999);
    const Item item = line({}, {}).colour(c.colour);
    EXPECT_EQ(svg_colour(item.attributes), c.svg);
    EXPECT_EQ(aci_colour(item.attributes), c.aci);
  }
  const Item without = line({}, {});
  EXPECT_EQ(aci_colour(without.attributes), aci_bylayer);
}

TEST(LineWidth, FallsBackToTheDefaultWhenMissingOrNotPositive) {
  // The maker is turned into a temporary Item, which lives until the end of the statement, long
  // enough for its attributes to be read.
  EXPECT_EQ(line_width_of(Item(line({}, {}).width(0.6)).attributes), 0.6);
  EXPECT_EQ(line_width_of(Item(line({}, {})).attributes), default_line_width);
  EXPECT_EQ(line_width_of(Item(line({}, {}).width(0)).attributes), default_line_width);
  EXPECT_EQ(line_width_of(Item(line({}, {}).width(-1)).attributes), default_line_width);
}

TEST(TextFrame, NormalisesTheAxesAndTellsMirroredFrames) {
  // The axes come in with lengths 2 and 3 and leave with length 1. The angle is that of the
  // baseline, here straight up. ux * vy - uy * vx is 1 for this frame and -1 for the mirrored one
  // below, which is how the two differ.
  const TextFrame turned = text_frame(*Item(framed_text("A", {}, 1, {0, 2, 0}, {-3, 0, 0})).text());
  EXPECT_DOUBLE_EQ(turned.ux, 0);
  EXPECT_DOUBLE_EQ(turned.uy, 1);
  EXPECT_DOUBLE_EQ(turned.vx, -1);
  EXPECT_DOUBLE_EQ(turned.angle, pi / 2);
  EXPECT_FALSE(turned.mirrored);

  const TextFrame mirrored = text_frame(*Item(framed_text("A", {}, 1, {1, 0, 0}, {0, -1, 0})).text());
  EXPECT_TRUE(mirrored.mirrored);
  EXPECT_DOUBLE_EQ(mirrored.vy, -1);

  // Zero axes, and an up direction along the baseline, fall back to an
  // upright frame on the x axis.
  const TextFrame degenerate = text_frame(*Item(framed_text("A", {}, 1, {0, 0, 0}, {5, 0, 0})).text());
  EXPECT_DOUBLE_EQ(degenerate.ux, 1);
  EXPECT_DOUBLE_EQ(degenerate.vy, 1);
  EXPECT_FALSE(degenerate.mirrored);
}

TEST(PrepareDrawing, LeavesOutFailedItemsSilently) {
  std::ostringstream warnings;
  // The line inside the failed compound is sound in itself but goes with its compound. None of
  // these items gives a warning, unlike the undrawable ones in the next test.
  const Model m = model_of({line({}, {}).failed(), text("A", {}, 1).failed(),
                            compound({line({}, {1, 0, 0})}).failed(), line({}, {1, 0, 0}).name("kept")});
  const Drawing d = prepare_drawing(m, warnings);
  EXPECT_EQ(warnings.str(), "");
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].item->attributes.name, "kept");
}

// Both drawing writers leave out the same items, each with one line, which
// left_out_warning takes apart into the item and the kind of its problem.
TEST(PrepareDrawing, LeavesOutUndrawableItemsWithOneWarningEachInBothWriters) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Item item;
    std::string warning;
    const char* reason;
  };
  // An item gets one warning, for the first problem found: wx4 has two NaN coordinates and names
  // start x alone. A value that is not finite is reported as such before its sign matters, as for
  // the radius of wx3. 1e300 is finite but still refused as out of range. Points are counted from
  // 1 and segments from 0, and a name byte D8 comes out as UTF-8.
  const Case cases[] = {
      {circle({}, 0).name("wx1"), "warning: circle wx1: radius 0.0 is not positive, left out\n", "radius not positive"},
      {arc({}, -2, 0, 1).name("wx2"), "warning: arc wx2: radius -2.0 is not positive, left out\n", "radius not positive"},
      {arc({}, nan, 0, 1).name("wx3"), "warning: arc wx3: radius is NaN, left out\n", "a number that is not finite"},
      {line({nan, nan, 0}, {}).name("wx4"), "warning: line wx4: start x is NaN, left out\n", "a number that is not finite"},
      {line({}, {0, 0, -inf}).name("wx5"), "warning: line wx5: end z is -Infinity, left out\n", "a number that is not finite"},
      {polyline({{0, 0, 0}, {1, 1e300, 0}}).name("wx6"), "warning: polyline wx6: point 2 y 1e+300 is out of range, left out\n", "a number out of range"},
      {polyline({{0, 0, 0}}).name("wx7"), "warning: polyline wx7: only 1 point, left out\n", "fewer than two points"},
      {arc({}, 1, 0, inf).name("wx8"), "warning: arc wx8: end_angle is Infinity, left out\n", "a number that is not finite"},
      {text("A", {}, inf).name("wx9"), "warning: text wx9: height is Infinity, left out\n", "a number that is not finite"},
      {text("A", {}, 0).name("wx10"), "warning: text wx10: height 0.0 is not positive, left out\n", "height not positive"},
      {text("A", {}, 1).name("wx11").width(nan), "warning: text wx11: line_width is NaN, left out\n", "a number that is not finite"},
      {line({}, {}).font("x", {1, inf}).name("wx12"), "warning: line wx12: segment 1 is Infinity, left out\n", "a number that is not finite"},
      {circle({}, 0).name("\xD8"), "warning: circle \u00D8: radius 0.0 is not positive, left out\n", "radius not positive"},
      {circle({}, 0), "warning: circle (unnamed): radius 0.0 is not positive, left out\n", "radius not positive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    // The item stands once at the top and once inside a compound, so both ways through the code
    // are covered by each case.
    const Model m = model_of({c.item, compound({c.item})});
    std::ostringstream svg, svg_warnings, dxf, dxf_warnings;
    write_svg(m, svg, svg_warnings);
    write_dxf(m, dxf, dxf_warnings);
    EXPECT_EQ(svg_warnings.str(), c.warning + c.warning);  // once at the top, once as a member
    EXPECT_EQ(dxf_warnings.str(), svg_warnings.str());
    // Adds its own warnings to svg_warnings, so it has to come after the comparisons above.
    const Drawing d = prepare_drawing(m, svg_warnings);
    // The compound stays although its one member was left out; it is drawn as an empty one.
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_TRUE(d.items[0].members.empty());
    // The string must outlive taken, so it cannot be a temporary passed straight in. The last
    // character is cut off because it is the line break.
    const std::string line = c.warning.substr(0, c.warning.size() - 1);  // which the parts point into
    const std::optional<LeftOutWarning> taken = left_out_warning(line);
    ASSERT_TRUE(taken.has_value());
    // rfind from position 0 can match at the start alone, which makes this a test for the prefix.
    EXPECT_EQ(c.warning.rfind("warning: " + std::string(taken->item) + ": ", 0), 0u) << taken->item;
    EXPECT_EQ(taken->reason, c.reason);
  }
  // Four near misses: another kind of warning, one without a known problem, one without the
  // "warning: " in front, and one with text after "left out".
  for (const char* other : {"warning: no layer 9 in the drawing", "warning: line wx1: left out", "circle wx1: radius 0.0 "
                            "is not positive, left out", "warning: circle a: b: radius is NaN, left out again"})
    EXPECT_FALSE(left_out_warning(other).has_value()) << other;
  EXPECT_EQ(left_out_warning("warning: line a: b: end x is NaN, left out")->item, "line a: b");  // a name with ": "
}

TEST(PrepareDrawing, SwitchesALayerOffOnlyWhenNoDrawnItemOnItIsVisible) {
  std::ostringstream warnings;
  // One visible item is enough to keep a layer on, and an item that says nothing counts as
  // visible. The failed item on layer 5 does not count, so its true cannot switch the layer on.
  // Members count for their own layer, not that of their compound.
  const Drawing d = prepare_drawing(
      model_of({line({}, {}).layer(1, "OFF").visible(false), line({}, {}).layer(1, "OFF").visible(false),
                line({}, {}).layer(2, "MIXED").visible(false), line({}, {}).layer(2, "MIXED").visible(true),
                line({}, {}).layer(3, "UNSAID"),
                compound({line({}, {}).layer(4, "MEMBER").visible(false)}).layer(2, "MIXED"),
                line({}, {}).layer(5, "FAILED").visible(true).failed(), line({}, {}).layer(5, "FAILED").visible(false)}),
      warnings);
  std::vector<std::pair<std::string, bool>> layers;
  for (const Layer& l : d.layers) layers.emplace_back(l.key.name, l.visible);
  const std::vector<std::pair<std::string, bool>> expected = {
      {"OFF", false}, {"MIXED", true}, {"UNSAID", true}, {"MEMBER", false}, {"FAILED", false}};
  EXPECT_EQ(layers, expected);
  EXPECT_FALSE(d.layer_visible({true, 4, "MEMBER"}));
  // Number and name must both match. A key the drawing does not hold counts as visible, so the 4
  // alone does not find the layer that is off.
  EXPECT_TRUE(d.layer_visible({true, 4, "OTHER"}));
}

TEST(PrepareDrawing, MeasuresArcsByTheQuadrantsTheyPass) {
  std::ostringstream warnings;
  // The arc starts at (11.414, 21.414), passes the top of its circle at (10, 22) and ends at (8,
  // 20). The end points alone would give 21.414 for the largest y; the quadrant point at pi / 2
  // lifts it to 22.
  const Drawing d = prepare_drawing(model_of({arc({10, 20, 3}, 2, pi / 4, pi)}), warnings);
  ASSERT_FALSE(d.extent.empty);
  EXPECT_NEAR(d.extent.min[0], 8, 1e-12);
  EXPECT_NEAR(d.extent.max[0], 10 + std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(d.extent.min[1], 20, 1e-12);
  EXPECT_NEAR(d.extent.max[1], 22, 1e-12);
  EXPECT_EQ(d.extent.min[2], 3);
}

// Far from zero too, in both directions, against the arc sampled densely.
TEST(PrepareDrawing, MeasuresArcsByTheQuadrantsTheyPassAtAnyTurn) {
  for (double start = -40; start < 40; start += 0.7)
    for (double sweep : {pi / 3, 1.5 * pi}) {
      SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(sweep));
      std::ostringstream warnings;
      const Drawing d = prepare_drawing(model_of({arc({1, 2, 0}, 5, start, start + sweep)}), warnings);
      ASSERT_FALSE(d.extent.empty);
      Point3 min{1e300, 1e300, 0}, max{-1e300, -1e300, 0};
      // The step is at most 1.5 pi / 20000, about 0.00024, so a sample lies within 0.00012 of a
      // quadrant point. At radius 5 that misses the true extreme by some 3.5e-8, well inside the
      // tolerance of 1e-6 below.
      for (int i = 0; i <= 20000; ++i) {
        const double a = start + sweep * i / 20000;
        const double x = 1 + 5 * std::cos(a), y = 2 + 5 * std::sin(a);
        min = {std::min(min[0], x), std::min(min[1], y), 0};
        max = {std::max(max[0], x), std::max(max[1], y), 0};
      }
      for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(d.extent.min[k], min[k], 1e-6);
        EXPECT_NEAR(d.extent.max[k], max[k], 1e-6);
      }
    }
}

// Which items a layer list keeps, and which layers end up visible.
TEST(PrepareDrawing, KeepsOnlyTheListedLayersAndShowsThemEvenWhenOff) {
  const Model m = model_of({
      line({}, {1, 0, 0}).name("on").layer(1, "OUTLINE").visible(true),
      line({}, {1, 0, 0}).name("off").layer(2, "Construction").visible(false),
      line({}, {1, 0, 0}).name("letters").layer(3, "\xC4rger").visible(true),
      line({}, {1, 0, 0}).name("none"),
      compound({line({}, {1, 0, 0}).name("member listed").layer(1, "OUTLINE").visible(true),
                line({}, {1, 0, 0}).name("member not").layer(4, "DIMS").visible(true)})
          .name("dim off").layer(5, "DIMOFF").visible(false),
      compound({line({}, {1, 0, 0}).name("member not either").layer(4, "DIMS").visible(true)})
          .name("dim unlisted").layer(4, "DIMS").visible(true),
  });
  // Members follow their compound, indented by two spaces, so one flat list shows both levels.
  const auto names = [](const Drawing& d) {
    std::vector<std::string> kept;
    for (const DrawnItem& top : d.items) {
      kept.push_back(top.item->attributes.name);
      for (const DrawnItem& member : top.members) kept.push_back("  " + member.item->attributes.name);
    }
    return kept;
  };
  // -1 stands for items without a layer. The layers come sorted, with that one first, and not in
  // the order the model uses them.
  const auto layers = [](const Drawing& d) {
    std::vector<std::pair<int, bool>> result;
    for (const Layer& l : d.layers) result.emplace_back(l.key.present ? l.key.number : -1, l.visible);
    return result;
  };
  struct Case {
    const char* name;
    LayerChoice choice;
    std::vector<std::string> kept;
    std::vector<std::pair<int, bool>> layers;
  };
  // A compound stays when one of its members is listed, and its own layer then joins the visible
  // ones even if it was off, as layer 5 shows; otherwise the kept member would be hidden with it.
  // Listing by name ignores case and outer spaces, also for a letter the model holds as the byte
  // C4 and the list as UTF-8.
  const Case cases[] = {
      {"EverythingByDefault", {},
       {"on", "off", "letters", "none", "dim off", "  member listed", "  member not", "dim unlisted", "  member not either"},
       {{-1, true}, {1, true}, {2, false}, {3, true}, {4, true}, {5, false}}},
      {"AllLayersShowsTheOnesThatAreOff", {false, {}, true},
       {"on", "off", "letters", "none", "dim off", "  member listed", "  member not", "dim unlisted", "  member not either"},
       {{-1, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}}},
      {"ByNumberWithACompoundKeptForItsMember", {true, {{1, ""}}, false},
       {"on", "dim off", "  member listed"}, {{1, true}, {5, true}}},
      {"ByNameWithoutRegardToCaseOrSpaces", {true, {{{}, " construction "}, {{}, "\xC3\x84RGER"}}, false},
       {"off", "letters"}, {{2, true}, {3, true}}},
      {"ACompoundByItsOwnLayerKeepsOnlyListedMembers", {true, {{4, ""}}, false},
       {"dim off", "  member not", "dim unlisted", "  member not either"}, {{4, true}, {5, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream warnings;
    const Drawing d = prepare_drawing(m, c.choice, warnings);
    EXPECT_EQ(names(d), c.kept);
    EXPECT_EQ(layers(d), c.layers);
    // Every layer listed in these cases is in the model, so there is nothing to warn about.
    EXPECT_EQ(warnings.str(), "");
  }
}

TEST(PrepareDrawing, WarnsOnceForEachListedLayerThatTheModelDoesNotHold) {
  const Model m = model_of({line({}, {1, 0, 0}).layer(1, "OUTLINE"),
                            line({}, {1, 0, 0}).layer(9, "ONLY FAILED").failed(),
                            line({}, {1, 0, 0})});
  // Warnings follow the order of the list. Layer 9 exists, though on a failed item alone, so
  // neither its number nor its name is reported. The name outside ASCII is repeated byte for byte
  // as it was given.
  const LayerChoice choice{true, {{7, ""}, {{}, "outline"}, {{}, "only failed"}, {{}, "Nope"}, {9, ""}, {{}, "\xE2\x82\xAC\xE2\x84\xA2"}}, false};
  std::ostringstream warnings;
  const Drawing d = prepare_drawing(m, choice, warnings);
  EXPECT_EQ(warnings.str(),
            "warning: no layer 7 in the drawing\n"
            "warning: no layer named 'Nope' in the drawing\n"
            "warning: no layer named '\xE2\x82\xAC\xE2\x84\xA2' in the drawing\n");
  // The item without a layer goes too, since a list keeps listed layers and nothing else.
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].item->attributes.layer_number, 1);
}

// A layer list that leaves nothing to draw is no drawing at all, whatever
// the model holds on other layers or in failed items.
TEST(PrepareDrawing, RefusesALayerListThatLeavesNothingToDraw) {
  const Model m = model_of({line({}, {1, 0, 0}).layer(1, "OUTLINE"), line({}, {1, 0, 0}).layer(9, "HATCH").failed()});
  // The first choice names a layer the model lacks, the second one that a failed item alone uses.
  // Both end in the same PageError, as neither leaves an item to draw.
  for (const LayerChoice& choice : {LayerChoice{true, {{7, ""}}, false}, LayerChoice{true, {{{}, "hatch"}}, false}}) {
    std::ostringstream warnings;
    try {
      prepare_drawing(m, choice, warnings);
      ADD_FAILURE() << "a drawing without items";
    } catch (const PageError& e) {
      EXPECT_STREQ(e.what(), "no item is on the chosen layers");
    }
  }
  std::ostringstream warnings;
  EXPECT_TRUE(prepare_drawing(model_of({}), warnings).items.empty()) << "without a list, an empty drawing is drawn";
}

// A layer that only failed items use is no drawing's layer, but is listed
// apart, as the choice keeps it and with their visibility.
TEST(PrepareDrawing, ListsTheLayersOfOnlyFailedItemsApart) {
  // Layer 1 holds a failed item and sound ones, so it counts as an ordinary layer. Layer 6 occurs
  // just on a failed member, which shows that members are searched as well. The -1 below comes
  // from the compound, which has no layer.
  const Model m = model_of({line({}, {1, 0, 0}).layer(1, "OUTLINE").visible(true),
                            line({}, {1, 0, 0}).layer(8, "HATCH").visible(true).failed(),
                            compound({line({}, {1, 0, 0}).layer(6, "OFF").visible(false).failed(),
                                      line({}, {1, 0, 0}).layer(1, "OUTLINE").visible(true)}),
                            line({}, {1, 0, 0}).layer(1, "OUTLINE").failed()});
  const auto keys = [](const std::vector<Layer>& layers) {
    std::vector<std::pair<int, bool>> result;
    for (const Layer& l : layers) result.emplace_back(l.key.present ? l.key.number : -1, l.visible);
    return result;
  };
  std::ostringstream warnings;
  const Drawing all = prepare_drawing(m, warnings);
  EXPECT_EQ(keys(all.layers), (std::vector<std::pair<int, bool>>{{-1, true}, {1, true}}));
  EXPECT_EQ(keys(all.failed_only_layers), (std::vector<std::pair<int, bool>>{{6, false}, {8, true}}));
  const Drawing listed = prepare_drawing(m, LayerChoice{true, {{1, ""}, {6, ""}}, false}, warnings);
  // Layer 8 is not listed and drops out. Layer 6 is listed and therefore counts as visible,
  // although its item says it is off.
  EXPECT_EQ(keys(listed.failed_only_layers), (std::vector<std::pair<int, bool>>{{6, true}}));
}

TEST(BoldFont, IsAFontWhoseNameSaysBold) {
  // Upper and lower case do not matter, and "bold" may stand anywhere in the name, as in SemiBold.
  for (const char* name : {"Bold", "bold", "Arial BOLD", "SemiBold"}) EXPECT_TRUE(bold_font(name)) << name;
  for (const char* name : {"Standard", "", "Bol", "default_font"}) EXPECT_FALSE(bold_font(name)) << name;
}

// The extent is of what is shown: a layer that is off does not widen the page.
TEST(PrepareDrawing, MeasuresAndShowsOnlyItemsWhoseLayersAreVisible) {
  const Model m = model_of({
      line({0, 0, 0}, {10, 10, 0}).layer(1, "ON").visible(true),
      line({100, 100, 0}, {200, 200, 0}).layer(2, "OFF").visible(false),
      compound({line({-50, -50, 0}, {0, 0, 0}).layer(1, "ON").visible(true)}).layer(2, "OFF").visible(false),
  });
  std::ostringstream warnings;
  const Drawing hidden = prepare_drawing(m, warnings);
  // Starting at 0 and not at -50 proves that the member of the hidden compound is not measured,
  // although its own layer is on.
  EXPECT_EQ(hidden.extent.min, (Point3{0, 0, 0}));
  EXPECT_EQ(hidden.extent.max, (Point3{10, 10, 0}));
  // Hidden items stay in the list with shown set to false, so the indexes still match the model.
  // Code that walks the items has to look at the flag.
  EXPECT_TRUE(hidden.items[0].shown);
  EXPECT_FALSE(hidden.items[1].shown);
  EXPECT_FALSE(hidden.items[2].members[0].shown) << "inside a compound on a layer that is off";

  const Drawing all = prepare_drawing(m, LayerChoice{false, {}, true}, warnings);
  EXPECT_EQ(all.extent.min, (Point3{-50, -50, 0}));
  EXPECT_EQ(all.extent.max, (Point3{200, 200, 0}));
  EXPECT_TRUE(all.items[2].members[0].shown);

  // With every item hidden there is no extent to read, but no error either; the refusal is kept
  // for a layer list that matches nothing.
  EXPECT_TRUE(prepare_drawing(model_of({line({}, {1, 0, 0}).layer(2, "OFF").visible(false)}), warnings).extent.empty);
}

}  // namespace
}  // namespace mxd
