/*
 * Covers the way from a drawing's extent to a finished PDF or PNG. The PageLayout tests need no
 * model: they give page_layout and picture_layout an Extent with PageOptions and check paper,
 * scale, position and the wording of refusals. The later ones write models through pdf_of and
 * png_of, or straight to a stream, and inspect the bytes: headers, object offsets, page size and
 * what is left after an error. Page options are in millimetres and layouts in points, so
 * points_per_mm appears wherever the two meet.
 */
#include "convert/formats/picture/picture_writer.h"
#include "convert/formats/pdf/pdf_document.h"
#include "convert/formats/pdf/pdf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model_builder.h"
#include "sample_models.h"

namespace mxd {
namespace {

using namespace test;

Extent extent_of(Point3 min, Point3 max) {
  Extent e;
  e.add(min);
  e.add(max);
  return e;
}

// An empty list of papers asks for a page made to fit the drawing, and an empty list of scales for
// the largest scale that fits. What is not set here keeps its default, such as the margins of 10
// mm that the expected sizes count on.
PageOptions on_paper(std::vector<Paper> papers, std::vector<double> scales,
                     Orientation orientation = Orientation::kBestFit) {
  PageOptions page;
  page.papers = std::move(papers);
  page.scales = std::move(scales);
  page.orientation = orientation;
  return page;
}

// Takes the options by value and returns them, so that it can wrap on_paper inside a table of
// cases.
PageOptions with_title_block(PageOptions page) {
  page.title_block = true;
  return page;
}

// Sizes are in millimetres, width before height, and upright; the layout does the turning.
const Paper a4{"A4", {210, 297}};
const Paper a3{"A3", {297, 420}};
const Paper a2{"A2", {420, 594}};

TEST(PageLayout, FollowsThePaperTheScaleAndTheMargins) {
  // The two drawings measure 100 x 50 mm and 40 x 160 mm. The tall one starts at negative
  // coordinates, so its centre is (10, 60) and not half its size.
  const Extent wide = extent_of({0, 0, 0}, {100, 50, 0});
  const Extent tall = extent_of({-10, -20, 0}, {30, 140, 0});
  struct Case {
    const char* name;
    Extent extent;
    PageOptions page;
    double width_mm, height_mm, scale;
    double user_unit = 1;
  };
  // 14400 points are 5080 mm, which decides the expected units below: 12020 / 5080 is 2.37 and
  // takes 3, and 6000 / 5080 is 1.18 and takes 2.
  const double most_mm = max_page_units / points_per_mm;  // a side at a UserUnit of 1
  PageOptions half_with_margin_5 = on_paper({}, {0.5});
  half_with_margin_5.margin_mm = 5;
  PageOptions no_margin = on_paper({}, {1.0});
  no_margin.margin_mm = 0;
  // A4 less its margins leaves 277 x 190 mm in landscape. Fitting the 100 x 50 drawing there gives
  // the smaller of 277 / 100 and 190 / 50, so 2.77, against 1.9 in portrait. The 40 x 160 one gets
  // 190 / 160 in landscape but 277 / 160 in portrait, and so turns. The smallest side counts in
  // units, not points: at a UserUnit of 3 the flat line's page is 9 points high.
  const Case cases[] = {
      {"FitPageIsTheExtentPlusTheMargins", wide, on_paper({}, {1.0}), 120, 70, 1},
      {"FitPageAtOneToTwo", wide, half_with_margin_5, 60, 35, 0.5},
      {"FitPageWithNoScaleToFitToIsOneToOne", wide, on_paper({}, {}), 120, 70, 1},
      {"EmptyDrawingIsTheMargins", Extent{}, on_paper({}, {1.0}), 20, 20, 1},
      {"NothingAtAllIsTheSmallestPage", Extent{}, no_margin, min_page_units / points_per_mm,
       min_page_units / points_per_mm, 1},
      {"WideDrawingTurnsThePaper", wide, on_paper({a4}, {1.0}), 297, 210, 1},
      {"LandscapeFirstWhenBothWaysFit", tall, on_paper({a4}, {1.0}), 297, 210, 1},
      {"PortraitWhenOnlyItFits", extent_of({0, 0, 0}, {40, 250, 0}), on_paper({a4}, {1.0}), 210, 297, 1},
      {"AskedOrientationWins", wide, on_paper({a4}, {1.0}, Orientation::kPortrait), 210, 297, 1},
      {"OnlyOneWayFits", extent_of({0, 0, 0}, {250, 10, 0}), on_paper({a4}, {1.0}), 297, 210, 1},
      {"FitScaleTakesTheLargerWay", wide, on_paper({a4}, {}), 297, 210, 277.0 / 100},
      {"FitScaleOfATallDrawingTakesPortrait", tall, on_paper({a4}, {}), 210, 297, 277.0 / 160},
      {"FitScaleInTheAskedWay", wide, on_paper({a4}, {}, Orientation::kPortrait), 210, 297, 190.0 / 100},
      {"FitScaleOfADrawingWithoutSizeIsOneToOne", extent_of({5, 5, 0}, {5, 5, 0}), on_paper({a4}, {}), 297, 210, 1},
      {"FitScaleOfADrawingOfNextToNoSizeStopsAtTheLargest", extent_of({0, 0, 0}, {1e-300, 1e-300, 0}),
       on_paper({a4}, {}), 297, 210, bounds_of(Bounded::kScale).most},
      // Beyond 14400 points a side, the page keeps its true size in larger units.
      {"ExactlyTheLargestSideKeepsPoints", extent_of({0, 0, 0}, {most_mm, 100, 0}), no_margin, most_mm, 100, 1},
      {"JustBeyondItTakesTwo", extent_of({0, 0, 0}, {most_mm + 0.01, 100, 0}), no_margin, most_mm + 0.01, 100, 1, 2},
      {"TwelveMetresTakeThree", extent_of({0, 0, 0}, {12000, 1500, 0}), on_paper({}, {1.0}), 12020, 1520, 1, 3},
      {"AShortSideGrowsToThreeUnits", extent_of({0, 0, 0}, {12000, 0, 0}), no_margin, 12000, 9 / points_per_mm, 1, 3},
      {"APaperTooTurnsAtItsLongerSide", extent_of({0, 0, 0}, {10, 10, 0}), on_paper({{"", {100, 6000}}}, {1.0}),
       6000, 100, 1, 2},
      {"TheLargestPageTakesTheLargestUnit", Extent{},
       on_paper({{"", {bounds_of(Bounded::kPaperSide).most, 100000}}}, {1.0}), bounds_of(Bounded::kPaperSide).most,
       100000, 1, max_user_unit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageLayout layout = page_layout(c.extent, c.page);
    // The tolerance grows with the page, since the largest of these pages is many orders of
    // magnitude beyond the smallest and a fixed one would be below the rounding of a double.
    EXPECT_NEAR(layout.width_pt, c.width_mm * points_per_mm, 1e-9 * std::max(1.0, layout.width_pt));
    EXPECT_NEAR(layout.height_pt, c.height_mm * points_per_mm, 1e-9 * std::max(1.0, layout.height_pt));
    EXPECT_NEAR(layout.scale, c.scale, 1e-12);
    EXPECT_EQ(layout.user_unit, c.user_unit);
    // Whatever the case expects, both sides must lie within the PDF limits once divided by the
    // unit.
    EXPECT_LE(std::max(layout.width_pt, layout.height_pt) / layout.user_unit, max_page_units);
    EXPECT_GE(std::min(layout.width_pt, layout.height_pt) / layout.user_unit, min_page_units);
    // An empty extent has no centre to compare.
    if (!c.extent.empty) {
      EXPECT_DOUBLE_EQ(layout.centre_x, (c.extent.min[0] + c.extent.max[0]) / 2) << "centred";
      EXPECT_DOUBLE_EQ(layout.centre_y, (c.extent.min[1] + c.extent.max[1]) / 2);
      // Without a title block or a label, the drawing's centre goes to the middle of the page.
      EXPECT_NEAR(layout.at_x_pt, layout.width_pt / 2, 1e-9 * layout.width_pt);
      EXPECT_NEAR(layout.at_y_pt, layout.height_pt / 2, 1e-9 * layout.height_pt);
    }
  }
}

// Each paper in turn at each scale in turn, landscape first: the first
// that fits wins, and the layout says which it was.
TEST(PageLayout, TriesEachPaperAtEachScaleInTurn) {
  const Extent wide = extent_of({0, 0, 0}, {300, 200, 0});
  const Extent tall = extent_of({0, 0, 0}, {200, 300, 0});
  struct Case {
    const char* name;
    Extent extent;
    PageOptions page;
    const char* paper;
    Orientation orientation;
    double scale;
  };
  // The drawing of 300 x 200 is too wide for A4's 277 x 190 at 1:1 but is 150 x 100 at 1:2, so a
  // later scale on A4 beats A3. On A3 the room is 400 x 277 in landscape, too low for the tall
  // drawing's 300, which therefore turns to portrait or, if landscape is demanded, moves on to A2.
  // A drawing of 277 x 190 fills A4's room exactly, so only the title block can push it to the
  // next scale or paper.
  const Case cases[] = {
      {"TheFirstPaperAtALaterScaleBeforeTheNextPaper", wide, on_paper({a4, a3}, {1.0, 0.5}), "A4",
       Orientation::kLandscape, 0.5},
      {"TheFirstScaleThatFitsTheFirstPaper", wide, on_paper({a4, a3}, {0.5, 1.0}), "A4", Orientation::kLandscape, 0.5},
      {"TheNextPaperWhenNoScaleFitsTheFirst", wide, on_paper({a4, a3}, {2.0, 1.0}), "A3", Orientation::kLandscape, 1},
      {"PapersInTheOrderGiven", wide, on_paper({a2, a3}, {1.0}), "A2", Orientation::kLandscape, 1},
      {"ScalesInTheOrderGiven", wide, on_paper({a4}, {1.0, 0.5, 0.2}), "A4", Orientation::kLandscape, 0.5},
      {"PortraitWhenLandscapeDoesNotFit", tall, on_paper({a3}, {1.0}), "A3", Orientation::kPortrait, 1},
      {"TheAskedOrientationOnTheNextPaper", tall, on_paper({a3, a2}, {1.0}, Orientation::kLandscape), "A2",
       Orientation::kLandscape, 1},
      {"FitTakesTheFirstPaper", wide, on_paper({a4, a3}, {}), "A4", Orientation::kLandscape, 277.0 / 300},
      {"TheBlockSendsItToTheNextScale", extent_of({0, 0, 0}, {277, 190, 0}),
       with_title_block(on_paper({a4}, {1.0, 0.5})), "A4", Orientation::kLandscape, 0.5},
      {"TheBlockSendsItToTheNextPaper", extent_of({0, 0, 0}, {277, 190, 0}),
       with_title_block(on_paper({a4, a3}, {1.0})), "A3", Orientation::kLandscape, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageLayout layout = page_layout(c.extent, c.page);
    EXPECT_EQ(layout.sheet.paper, c.paper);
    EXPECT_EQ(layout.sheet.orientation, c.orientation);
    EXPECT_NEAR(layout.sheet.scale, c.scale, 1e-12);
    // Exact, unlike the comparison above: the sheet repeats the layout's scale and does not
    // compute its own.
    EXPECT_EQ(layout.scale, layout.sheet.scale);
    const bool landscape = layout.width_pt > layout.height_pt;
    EXPECT_EQ(landscape, c.orientation == Orientation::kLandscape) << "the page is turned as the sheet says";
    // The PNG takes the same scale; the sheet too when the papers chose the
    // scale or it is the sheet, else it is the fit page at the one scale.
    const PageLayout picture = picture_layout(c.extent, c.page);
    // With exactly one scale and no title block there is nothing for a paper to decide, so the
    // picture uses the fit page and its sheet names no paper. With several scales, or none, the
    // search through the papers has to run to find the scale.
    const bool papers_choose = c.page.scales.size() != 1 || c.page.title_block;
    EXPECT_EQ(picture.sheet.paper, papers_choose ? c.paper : "") << "the PNG's sheet";
    EXPECT_NEAR(picture.scale, c.scale, 1e-12);
  }
}

// The title block in the lower right corner within the margins, and the
// drawing clear of it: centred when it can be, else above it, else left of it.
TEST(PageLayout, KeepsTheDrawingClearOfTheTitleBlock) {
  struct Case {
    const char* name;
    Extent extent;
    PageOptions page;
    double at_x_mm, at_y_mm;  // where the drawing's centre goes, y down
    double width_mm, height_mm;
  };
  // The block is 23 mm high and 180 wide, with a gap of 5 mm. On A4 in landscape this leaves 190 -
  // 23 - 5 = 162 mm above it and 277 - 180 - 5 = 92 mm to its left. A drawing 160 high is centred
  // in the 162, hence 10 + 1 + 80, and one 90 wide in the 92, hence 10 + 1 + 45. The fit page is
  // as wide as the block with its margins, 200, and 50 + 5 + 23 + 20 = 98 high.
  const Case cases[] = {
      {"CentredWhenThatIsClear", extent_of({0, 0, 0}, {50, 50, 0}), with_title_block(on_paper({a4}, {1.0})), 148.5,
       105, 297, 210},
      {"AboveTheBlock", extent_of({0, 0, 0}, {277, 160, 0}), with_title_block(on_paper({a4}, {1.0})), 148.5,
       10 + 1 + 80, 297, 210},
      {"LeftOfTheBlock", extent_of({0, 0, 0}, {90, 190, 0}), with_title_block(on_paper({a4}, {1.0})), 10 + 1 + 45,
       105, 297, 210},
      {"FitScaleAboveTheBlock", extent_of({0, 0, 0}, {100, 50, 0}), with_title_block(on_paper({a4}, {})), 148.5,
       10 + (162 - 138.5) / 2 + 69.25, 297, 210},
      {"FitPageHoldsTheBlockBelow", extent_of({0, 0, 0}, {100, 50, 0}), with_title_block(on_paper({}, {1.0})), 100,
       35, 200, 98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The title block makes both formats use the same sheet, so one set of numbers serves for
    // both.
    for (const bool pdf : {true, false}) {
      SCOPED_TRACE(pdf ? "PDF" : "PNG");
      const PageLayout layout = pdf ? page_layout(c.extent, c.page) : picture_layout(c.extent, c.page);
      EXPECT_NEAR(layout.width_pt / points_per_mm, c.width_mm, 1e-9);
      EXPECT_NEAR(layout.height_pt / points_per_mm, c.height_mm, 1e-9);
      EXPECT_NEAR(layout.at_x_pt / points_per_mm, c.at_x_mm, 1e-9);
      EXPECT_NEAR(layout.at_y_pt / points_per_mm, c.at_y_mm, 1e-9);
      // Stops here if there is no block, as the box read next would mean nothing.
      ASSERT_TRUE(layout.title_block);
      const PageBox& b = layout.block;
      EXPECT_NEAR((b.x_pt + b.width_pt) / points_per_mm, c.width_mm - 10, 1e-9) << "at the right margin";
      EXPECT_NEAR((b.y_pt + b.height_pt) / points_per_mm, c.height_mm - 10, 1e-9) << "at the lower margin";
      EXPECT_NEAR(b.width_pt / points_per_mm, title_block_width_mm, 1e-9);
      // The drawing's box on the page, and the gap around the block.
      const Extent& e = c.extent;
      // Half the drawing's size on the page in points. The layout places the centre, so the edges
      // lie this far to each side of it.
      const double half_w = (e.max[0] - e.min[0]) * layout.scale / 2 * points_per_mm;
      const double half_h = (e.max[1] - e.min[1]) * layout.scale / 2 * points_per_mm;
      const double gap = title_block_gap_mm * points_per_mm * (1 - 1e-9);
      // One of the two is enough: the drawing ends left of the block or above it, by at least the
      // gap. Drawings that fill the room touch this limit exactly, and the slight reduction of the
      // gap absorbs the rounding.
      EXPECT_TRUE(layout.at_x_pt + half_w <= b.x_pt - gap || layout.at_y_pt + half_h <= b.y_pt - gap)
          << "clear of the block";
      EXPECT_GE(layout.at_x_pt - half_w, 10 * points_per_mm * (1 - 1e-9)) << "within the margins";
      EXPECT_GE(layout.at_y_pt - half_h, 10 * points_per_mm * (1 - 1e-9));
    }
  }
}

TEST(PageLayout, PutsTheScaleLabelUnderTheDrawingWithRoomForIt) {
  // At 1:2 the drawing of 100 x 50 takes 50 x 25 mm, the source of the 25 and the 12.5 below.
  PageOptions page = on_paper({}, {0.5});
  page.scale_label = true;
  const PageLayout fit = page_layout(extent_of({0, 0, 0}, {100, 50, 0}), page);
  ASSERT_TRUE(fit.scale_label);
  // The label's band is added to the fit page's height, between the drawing and the lower margin,
  // so the drawing moves up from the middle of the page.
  EXPECT_NEAR(fit.height_pt / points_per_mm, 25 + scale_label_band_mm + 20, 1e-9);
  EXPECT_NEAR(fit.at_y_pt / points_per_mm, 10 + 12.5, 1e-9) << "the drawing at the top of the room";
  EXPECT_NEAR(fit.label_y_pt / points_per_mm, 10 + 25 + scale_label_gap_mm + scale_label_size_mm, 1e-9)
      << "its capitals the gap below the drawing";
  // The label has to stay above the lower margin, too.
  EXPECT_LT(fit.label_y_pt, fit.height_pt - 10 * points_per_mm);
  EXPECT_DOUBLE_EQ(fit.label_x_pt, fit.at_x_pt);

  // The label's room counts: a drawing exactly as tall as the room does not fit.
  PageOptions on_a4 = on_paper({a4}, {1.0}, Orientation::kLandscape);
  on_a4.scale_label = true;
  // A drawing 190 mm high fills A4's landscape room, so it fits without a label and is refused
  // with one. Less the height of the band, it fits exactly.
  EXPECT_THROW(page_layout(extent_of({0, 0, 0}, {100, 190, 0}), on_a4), PageError);
  EXPECT_NO_THROW(page_layout(extent_of({0, 0, 0}, {100, 190 - scale_label_band_mm, 0}), on_a4));

  // The options still ask for the label; the block takes precedence over it.
  PageOptions with_block = with_title_block(page);
  EXPECT_FALSE(page_layout(extent_of({0, 0, 0}, {100, 50, 0}), with_block).scale_label) << "the block has the scale";
}

TEST(PageLayout, ShowsTheScaleAsTheSheetShouldSayIt) {
  // Enlargements are given as n:1 and reductions as 1:n. A ratio that is short in full is given in
  // full, like 1.73125; a longer one is rounded to four digits and marked as approximate, so 200 /
  // 190 = 1.0526... becomes 1.053.
  EXPECT_EQ(sheet_scale_text(1), "1:1");
  EXPECT_EQ(sheet_scale_text(1.0 / 49), "1:49") << "not 1:49.00000000000001";
  EXPECT_EQ(sheet_scale_text(2.5), "2.5:1");
  EXPECT_EQ(sheet_scale_text(1e-6), "1:1000000");
  EXPECT_EQ(sheet_scale_text(190.0 / 200), "\u22481:1.053") << "what --scale fit made";
  EXPECT_EQ(sheet_scale_text(277.0 / 160), "1.73125:1") << "short enough to be given whole";
  EXPECT_EQ(sheet_scale_text(4000.0 / 3), "\u22481333:1");
  EXPECT_EQ(scale_label_text(0.5), "Scale 1:2");
}

TEST(PageLayout, RefusesADrawingThatDoesNotFit) {
  const Extent wide = extent_of({0, 0, 0}, {300, 100, 0});
  struct Case {
    const char* name;
    Extent extent;
    PageOptions page;
    std::string message;
  };
  // Wider than high, unlike the A sizes, so it is portrait that turns this one.
  const Paper wide_paper{"200x100", {200, 100}};
  // The message depends on what was tried. A paper without a name is given by its size, one
  // orientation is named while two become "either way", and a turned paper shows its turned size.
  // On the 200 x 47 sheet the room is 180 x 27: the block just fits, but 27 - 23 - 5 leaves less
  // than nothing for the drawing, which is a different message from a block that does not fit at
  // all.
  const Case cases[] = {
      {"TooBigEitherWay", wide, on_paper({{"", a4.size}}, {1.0}),
       "the drawing is 300 x 100 mm at 1:1 and does not fit 210 x 297 mm paper either way within its 10 mm margins"},
      {"TooBigTheWayAsked", extent_of({0, 0, 0}, {200, 100, 0}), on_paper({a4}, {1.0}, Orientation::kPortrait),
       "the drawing is 200 x 100 mm at 1:1 and does not fit A4 paper (portrait) within its 10 mm margins"},
      {"TurnedTheWayAsked", extent_of({0, 0, 0}, {150, 150, 0}), on_paper({wide_paper}, {1.0}, Orientation::kPortrait),
       "the drawing is 150 x 150 mm at 1:1 and does not fit 200x100 paper turned to portrait (100 x 200 mm) within "
       "its 10 mm margins"},
      {"EachPaperOfAListWithItsTurn", wide, on_paper({a4, wide_paper}, {1.0}, Orientation::kLandscape),
       "does not fit A4 paper turned to landscape (297 x 210 mm) or 200x100 paper (landscape) within"},
      {"EnlargedTooMuch", extent_of({0, 0, 0}, {100, 10, 0}), on_paper({a4}, {4.0}),
       "the drawing is 400 x 40 mm at 4:1 and does not fit"},
      {"NamesEveryPaperAndScaleTried", extent_of({0, 0, 0}, {1000, 800, 0}), on_paper({a4, a3, wide_paper}, {1.0, 0.5}),
       "the drawing is 1000 x 800 mm at 1:1 or 500 x 400 mm at 1:2 and does not fit A4, A3 or 200x100 paper either "
       "way within its 10 mm margins; choose a smaller scale, a larger paper or --scale fit"},
      {"ClearOfTheTitleBlock", extent_of({0, 0, 0}, {277, 190, 0}), with_title_block(on_paper({a4}, {1.0})),
       "does not fit A4 paper either way within its 10 mm margins clear of the 180 x 23 mm title block"},
      {"NoRoomForTheBlock", extent_of({0, 0, 0}, {10, 10, 0}),
       with_title_block(on_paper({{"150x100", {150, 100}}, {"A6", {105, 148}}}, {})),
       "the 180 x 23 mm title block does not fit 150x100 or A6 paper either way within its 10 mm margins; choose a "
       "larger paper"},
      {"NoRoomBesideTheBlockAtFit", extent_of({0, 0, 0}, {10, 10, 0}),
       with_title_block(on_paper({{"200x47", {200, 47}}}, {})),
       "the drawing does not fit 200x47 paper either way within its 10 mm margins clear of the 180 x 23 mm title "
       "block; choose a larger paper"},
      {"FitPageLargerThanAPdfPage", extent_of({0, 0, 0}, {4e8, 10, 0}), on_paper({}, {1.0}),
       "the drawing is 400000000 x 10 mm at 1:1, so its page would be 400000020 x 30 mm, larger than a PDF page "
       "can be (381000000 mm)"},
      {"EnlargedPastAnyPage", extent_of({0, 0, 0}, {1000, 10, 0}), on_paper({}, {1e6}), "larger than a PDF page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool pdf : {true, false}) {
      SCOPED_TRACE(pdf ? "PDF" : "PNG");
      // With one scale and no block the PNG is the fit page at that scale,
      // which no paper rules out.
      if (!pdf && !c.page.papers.empty() && c.page.scales.size() == 1 && !c.page.title_block) {
        // The drawing that the paper refused must still give a picture here, at the one scale
        // asked for and with no paper named.
        const PageLayout picture = picture_layout(c.extent, c.page);
        EXPECT_EQ(picture.scale, c.page.scales[0]);
        EXPECT_EQ(picture.sheet.paper, "");
        continue;
      }
      try {
        pdf ? page_layout(c.extent, c.page) : picture_layout(c.extent, c.page);
        // Records the failure without throwing, so the catch below does not see it and the
        // remaining cases still run.
        ADD_FAILURE() << "no PageError";
      } catch (const PageError& e) {
        // Some cases give only the part of the message that they are about, so this looks for the
        // text inside it.
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
  }
  // The limit itself is allowed: 277 x 190 is all of the room on A4. A comparison that lost this
  // to rounding would refuse drawings made to fill the sheet.
  EXPECT_NO_THROW(page_layout(extent_of({0, 0, 0}, {277, 190, 0}), on_paper({a4}, {1.0}))) << "exactly the room";
  // The fit page takes the first scale whose page a PDF can hold.
  EXPECT_EQ(page_layout(extent_of({0, 0, 0}, {4e8, 10, 0}), on_paper({}, {1.0, 0.5})).scale, 0.5);
}

// Warnings are dropped. The creation time is an argument and not the clock, which is what makes
// two calls comparable byte for byte; its default is the moment that the /CreationDate check
// expects in UTC.
std::string pdf_of(const Model& m, const DrawingOptions& options = {}, std::time_t created = 1704164645) {
  std::ostringstream out, warnings;
  write_pdf(m, options, created, out, warnings);
  return out.str();
}

std::string png_of(const Model& m, const DrawingOptions& options = {}) {
  std::ostringstream out, warnings;
  write_png(m, options, 1704164645, out, warnings);
  return out.str();
}

// Reads four bytes with the highest first, the order PNG uses: 00 00 02 58 gives 600. The cast to
// unsigned char keeps bytes from 80 up from being sign-extended into the higher bits, and at()
// throws if the text is too short.
std::uint32_t big_endian_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

TEST(WritePdf, WritesOneDeterministicPageDatedByTheInput) {
  const Model m = rich_model();
  const std::string pdf = pdf_of(m);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with the header.
  EXPECT_EQ(pdf.rfind("%PDF-1.5\n", 0), 0u);
  EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
  EXPECT_EQ(pdf, pdf_of(m)) << "byte-identical";
  EXPECT_NE(pdf.find("/CreationDate (D:20240102030405Z)"), std::string::npos);
  EXPECT_NE(pdf.find("/Title (part.mxd)"), std::string::npos);
  // An embedded subset of a font carries a tag and a plus sign before its name in a PDF, so
  // finding the plus shows more than a mere mention of the font.
  EXPECT_NE(pdf.find("+DejaVuSans"), std::string::npos) << "the one font, embedded";
  EXPECT_NE(pdf_of(m, {}, 0), pdf) << "the date is the one given";
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each run is a stream of the page's contents, cut alike on any number of
// threads.
TEST(WritePdf, CutsItsContentIntoTheSameStreamsOnAnyNumberOfThreads) {
  const Model m = rich_model();
  DrawingOptions options;
  // Two items to a run are few enough for the sample model to fall into several streams. This
  // number stays fixed while the threads vary, because it does decide where the content is cut.
  options.writing.items_per_chunk = 2;
  options.writing.threads = 1;
  const std::string one = pdf_of(m, options);
  EXPECT_GT(occurrences(one, "/Filter /FlateDecode /Length"), 4u) << "several runs";
  for (const unsigned threads : {2u, 3u, 8u}) {
    options.writing.threads = threads;
    EXPECT_EQ(pdf_of(m, options), one) << threads << " threads";
  }
}

// A batch gathers the PDFs it wrote: a page read back from its document and
// put together alone gives the same document again.
TEST(WritePdf, APageReadBackFromItsDocumentGivesTheSameDocument) {
  // The second model is 12 m long and so needs a larger UserUnit, which brings in the other header
  // version and the other value of user_units.
  for (const Model& m : {rich_model(), model_of({line({0, 0, 0}, {12000, 0, 0}), text("LONG", {10, 10, 0}, 50)})}) {
    const std::string pdf = pdf_of(m);
    const std::optional<std::string> page = pdf_page_of_document(pdf);
    ASSERT_TRUE(page);
    std::ostringstream again;
    {
      // The head is read before the document is made: the constructor needs to know about larger
      // units, because the version in the first line of a PDF depends on them and is written ahead
      // of any page.
      const std::optional<PdfPageHead> head = pdf_page_head(*page);
      ASSERT_TRUE(head);
      EXPECT_EQ(head->created, std::optional<std::time_t>(1704164645));
      PdfDocument document(again, head->user_units);
      ASSERT_TRUE(add_pdf_page(document, *page));
      // The title and the date belong to the document and not to the page, so they are handed over
      // again here; without them the bytes could not match.
      document.finish({m.input, head->created});
    }
    EXPECT_EQ(again.str(), pdf);
  }
}

// A page file cut short anywhere, or naming an object it does not have,
// adds nothing.
TEST(AddPdfPage, RefusesAPageFileThatIsNotWhole) {
  const std::optional<std::string> page = pdf_page_of_document(pdf_of(rich_model()));
  ASSERT_TRUE(page);
  // Steps of a 97th of the page try about a hundred cuts, starting with the empty text and
  // stopping short of the whole. The step is at least 1, or the loop would not advance on a short
  // page.
  for (std::size_t cut = 0; cut < page->size(); cut += std::max<std::size_t>(1, page->size() / 97)) {
    EXPECT_FALSE(pdf_page_head(page->substr(0, cut))) << "cut at " << cut;
    std::ostringstream out;
    // A new document for each cut, so that one refused page cannot influence the next attempt.
    PdfDocument document(out, false);
    EXPECT_FALSE(add_pdf_page(document, page->substr(0, cut))) << "cut at " << cut;
  }
  // The 12 is the length of the object's body, which is why the p follows it without a line break.
  // The text accepted below differs only in the number in braces, so the reference alone decides.
  const std::string stranger = "%mxd-pdf-page 1 0 -\no 1 12\n<< /A {7} >>p 1 1\n";
  EXPECT_FALSE(pdf_page_head(stranger)) << "object 7 of a page of 1";
  EXPECT_TRUE(pdf_page_head("%mxd-pdf-page 1 0 -\no 1 12\n<< /A {1} >>p 1 1\n"));
  EXPECT_FALSE(pdf_page_of_document("%PDF-1.5\nsomething else")) << "not one of ours";
}

TEST(WritePdf, RefusesADrawingThatDoesNotFitBeforeWritingAnything) {
  DrawingOptions options;
  // Margins of 10 mm on each side leave nothing of a 20 x 20 sheet, so no scale could help.
  options.page.papers = {{"20x20", {20, 20}}};
  std::ostringstream out, warnings;
  EXPECT_THROW(write_pdf(rich_model(), options, 0, out, warnings), PageError);
  EXPECT_EQ(out.str(), "");
}

// The number of the first object and the offset that `xref` gives it, for
// every object in use, as a reader finds them.
std::vector<std::pair<std::size_t, std::size_t>> objects_in_xref(const std::string& pdf) {
  // Goes the way a PDF reader does: the last startxref gives the offset of the table. Then come
  // the first number and the count, and one entry for each object.
  const std::size_t startxref = pdf.rfind("startxref\n");
  const std::size_t xref = std::stoul(pdf.substr(startxref + 10));
  EXPECT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  std::istringstream table(pdf.substr(xref + 5));
  std::size_t first = 0, count = 0;
  table >> first >> count;
  table.ignore(1);
  std::vector<std::pair<std::size_t, std::size_t>> objects;
  for (std::size_t i = 0; i < count; ++i) {
    // An entry is exactly 20 bytes: ten digits of offset, a space, five of generation, a space,
    // then n or f at index 17 and two bytes of line end. Entries marked f are free and have no
    // object to find. The 21st byte keeps the buffer terminated.
    char entry[21] = {};
    table.read(entry, 20);
    if (entry[17] == 'n') objects.emplace_back(first + i, std::stoul(std::string(entry, 10)));
  }
  return objects;
}

TEST(WritePdf, WritesAPageBeyondAPdfPageSideInLargerUnitsWithTheOffsetsMoved) {
  // 12 m at 1:1 and the margins: three points a unit.
  const Model m = model_of({line({0, 0, 0}, {12000, 0, 0}), circle({6000, 700, 0}, 800), text("LONG", {10, 10, 0}, 50)});
  const std::string pdf = pdf_of(m);
  EXPECT_EQ(pdf.rfind("%PDF-1.6\n", 0), 0u) << "UserUnit is PDF 1.6";
  const std::size_t page = pdf.find("<< /Type /Page /UserUnit 3");
  ASSERT_NE(page, std::string::npos);
  EXPECT_EQ(pdf.find("/UserUnit"), pdf.rfind("/UserUnit")) << "the one page only";
  char media_box[80];
  std::snprintf(media_box, sizeof media_box, "/MediaBox [0 0 %.6f %.6f]", 12020 * points_per_mm / 3,
                1620 * points_per_mm / 3);
  EXPECT_NE(pdf.find(media_box, page), std::string::npos) << media_box;
  const auto objects = objects_in_xref(pdf);
  EXPECT_GT(objects.size(), 5u);
  // Every offset in the table must lead to the start of its own object. The 6 is the length of " 0
  // obj" after the number. Text inserted ahead of the objects without moving the table's offsets
  // would show here.
  for (const auto& [number, offset] : objects)
    EXPECT_EQ(pdf.compare(offset, std::to_string(number).size() + 6, std::to_string(number) + " 0 obj"), 0)
        << "object " << number << " at " << offset;
  EXPECT_EQ(pdf, pdf_of(m)) << "byte-identical";
}

// What one refuses the other refuses, before a byte or a warning is written.
TEST(WritePictures, PdfAndPngRefuseTheSameOptionsAndDrawings) {
  // The circle's radius is not a number, so a writer that looked at the drawing before the options
  // could leave a warning, which the check for empty warnings would show.
  const Model metre = model_of({line({0, 0, 0}, {1000, 0, 0}), circle({0, 0, 0}, std::nan(""))});
  const Model far_too_long = model_of({line({0, 0, 0}, {4e8, 0, 0})});
  struct Case {
    const char* name;
    const Model& model;
    // A plain function pointer is enough, as none of the lambdas captures anything.
    void (*change)(DrawingOptions&);
    bool option_error;  // else a PageError
  };
  // One bad entry refuses a whole list, even behind a good one that would have been used first, as
  // with the scales 1.0 and 1e-300. A scale of 1e6 is a valid option, unlike 2e6, but enlarges the
  // metre to 1e9 mm, so it fails later and as a PageError.
  const Case cases[] = {
      {"SizeBeyondTheBounds", metre, [](DrawingOptions& o) { o.picture.size_pixels = 8193; }, true},
      {"NoPixels", metre, [](DrawingOptions& o) { o.picture.size_pixels = 0; }, true},
      {"MarginBeyondTheBounds", metre, [](DrawingOptions& o) { o.page.margin_mm = 1e9; }, true},
      {"ScaleTooSmall", metre, [](DrawingOptions& o) { o.page.scales = {1.0, 1e-300}; }, true},
      {"ScaleTooLarge", metre, [](DrawingOptions& o) { o.page.scales = {2e6}; }, true},
      {"PaperBeyondAnyPage", metre, [](DrawingOptions& o) { o.page.papers = {a4, {"", {4e8, 100}}}; }, true},
      {"NotANumber", metre, [](DrawingOptions& o) { o.page.margin_mm = std::nan(""); }, true},
      {"DrawingBeyondAnyPage", far_too_long, [](DrawingOptions&) {}, false},
      {"EnlargedBeyondAnyPage", metre, [](DrawingOptions& o) { o.page.scales = {1e6}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingOptions options;
    c.change(options);
    for (const bool pdf : {true, false}) {
      SCOPED_TRACE(pdf ? "PDF" : "PNG");
      std::ostringstream out, warnings;
      const auto write = [&] {
        if (pdf)
          write_pdf(c.model, options, 0, out, warnings);
        else
          write_png(c.model, options, 0, out, warnings);
      };
      if (c.option_error) {
        EXPECT_THROW(write(), std::invalid_argument);
        EXPECT_EQ(warnings.str(), "") << "refused before the drawing is looked at";
      } else {
        EXPECT_THROW(write(), PageError);
      }
      // Holds for both kinds of refusal: the layout must be settled before the first byte goes
      // out.
      EXPECT_EQ(out.str(), "");
    }
  }
}

// Takes `room` bytes, then fails every write.
class FullDisk : public std::streambuf {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}
  const std::string& taken() const { return taken_; }

 protected:
  // Takes what still fits and returns that count. A count below n makes the ostream set its
  // badbit. The subtraction cannot wrap, since taken_ does not grow beyond room_.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::size_t took = std::min(room_ - taken_.size(), static_cast<std::size_t>(n));
    taken_.append(s, took);
    return static_cast<std::streamsize>(took);
  }
  // No put area is ever set, so a single character comes here as well instead of into a buffer.
  // Returning eof is how a stream buffer reports that it could not take it.
  int_type overflow(int_type c) override {
    if (taken_.size() == room_ || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
    taken_ += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::size_t room_;
  std::string taken_;
};

// The writer stops and leaves the stream failed for its owner, who knows
// why (cairo only knows that a write failed).
TEST(WritePictures, AStreamThatFailsEndsTheWriteAndIsLeftToSayWhy) {
  const Model long_one = model_of({line({0, 0, 0}, {12000, 0, 0})});
  struct Case {
    const char* name;
    const Model* model;
    bool pdf;
    std::size_t room;
  };
  const Model rich = rich_model();
  // A room of 0 fails on the first write and 1000 in the middle of the output. The long drawing
  // adds the page in larger units to the ways a write can be interrupted.
  const Case cases[] = {
      {"PdfAtOnce", &rich, true, 0},          {"PdfOnTheWay", &rich, true, 1000},
      {"PdfInLargerUnits", &long_one, true, 1000}, {"PngAtOnce", &rich, false, 0},
      {"PngOnTheWay", &rich, false, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = c.pdf ? pdf_of(*c.model) : png_of(*c.model);
    // Makes sure that the disk does run full, or the checks below would say nothing.
    ASSERT_GT(whole.size(), c.room);
    FullDisk disk(c.room);
    std::ostream out(&disk);
    std::ostringstream warnings;
    if (c.pdf)
      EXPECT_NO_THROW(write_pdf(*c.model, {}, 1704164645, out, warnings));
    else
      EXPECT_NO_THROW(write_png(*c.model, {}, 1704164645, out, warnings));
    EXPECT_TRUE(out.bad());
    // What arrived must be the beginning of the complete output: nothing is skipped or written
    // again once the stream has failed.
    EXPECT_EQ(disk.taken(), whole.substr(0, c.room));
  }
}

TEST(WritePng, DrawsTheFitPageAtTheAskedSizeOnWhiteOrTransparent) {
  // The drawing is 100 x 30 mm, so the page with its margins is 120 x 50.
  const Model m = model_of({line({0, 0, 0}, {100, 0, 0}), line({0, 0, 0}, {0, 30, 0})});
  DrawingOptions options;
  options.picture.size_pixels = 600;
  const std::string png = png_of(m, options);
  // The signature takes 8 bytes and the IHDR chunk 25, so this makes the fixed positions below
  // readable: width at 16, height at 20 and colour type at 25.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(big_endian_at(png, 16), 600u) << "the longer side";
  EXPECT_EQ(big_endian_at(png, 20), 250u) << "(30 + 20) / (100 + 20) of it";
  EXPECT_EQ(png[25], 2) << "RGB: an opaque white page";
  EXPECT_EQ(png, png_of(m, options)) << "byte-identical";

  options.picture.transparent = true;
  options.page.margin_mm = 0;
  const std::string clear = png_of(m, options);
  EXPECT_EQ(clear[25], 6) << "RGBA";
  // Without margins the page is the drawing itself: 600 x 30 / 100.
  EXPECT_EQ(big_endian_at(clear, 20), 180u);

  options.picture.size_pixels = 1;
  // A flat line without margins, still with the options from above, gives a page whose height is a
  // small fraction of its width and would round to no pixels at all.
  const std::string tiny = png_of(model_of({line({0, 0, 0}, {100, 0, 0})}), options);
  EXPECT_EQ(big_endian_at(tiny, 16), 1u);
  EXPECT_EQ(big_endian_at(tiny, 20), 1u) << "never fewer than one pixel";
}

}  // namespace
}  // namespace mxd
