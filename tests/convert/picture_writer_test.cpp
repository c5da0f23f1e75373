/*
 * Checks how a drawing is laid out on a page and which bytes the PDF and PNG writers then produce.
 * The layout tests are tables: extent_of and on_paper build the input, page_layout runs on each
 * row, and the sizes or the text of the PageError are compared. The writer tests go through pdf_of
 * and png_of, which return the whole file as a string, so headers can be read at fixed offsets and
 * two runs compared byte for byte. Expected sizes are in millimetres and converted with
 * points_per_mm, because a layout is in points.
 */
#include "convert/picture_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "model_builder.h"
#include "sample_models.h"

namespace mxd {
namespace {

using namespace test;

// Both corners go through add, so a drawing of no size, such as (5, 5) to (5, 5), still has a
// point in it and is a different case from Extent{}.
Extent extent_of(Point3 min, Point3 max) {
  Extent e;
  e.add(min);
  e.add(max);
  return e;
}

// No paper asks for a page fitted to the drawing; no scale asks for the scale that fills the
// paper. The margin keeps its default, 10 mm on each side in the expected sizes below.
PageOptions on_paper(std::optional<PaperSize> paper, std::optional<double> scale,
                     Orientation orientation = Orientation::kBestFit) {
  PageOptions page;
  page.paper = paper;
  page.scale = scale;
  page.orientation = orientation;
  return page;
}

constexpr PaperSize a4{210, 297};

TEST(PageLayout, FollowsThePaperTheScaleAndTheMargins) {
  const Extent wide = extent_of({0, 0, 0}, {100, 50, 0});
  const Extent tall = extent_of({-10, -20, 0}, {30, 140, 0});
  struct Case {
    const char* name;
    Extent extent;
    PageOptions page;
    double width_mm, height_mm, scale;
  };
  PageOptions half_with_margin_5 = on_paper({}, 0.5);
  half_with_margin_5.margin_mm = 5;
  PageOptions no_margin = on_paper({}, 1.0);
  no_margin.margin_mm = 0;
  // wide is 100 x 50 and tall is 40 x 160. At 1:2 with 5 mm margins wide needs 50 + 10 by 25 + 10,
  // hence 60 x 35. A4 leaves 190 x 277 inside its margins. Turned, wide can grow by min(277 / 100,
  // 190 / 50) = 2.77, upright only by 1.9, so the turned paper wins unless portrait is asked for.
  // A width of 250 fits into 277 but not into 190.
  const Case cases[] = {
      {"FitPageIsTheExtentPlusTheMargins", wide, on_paper({}, 1.0), 120, 70, 1},
      {"FitPageAtOneToTwo", wide, half_with_margin_5, 60, 35, 0.5},
      {"EmptyDrawingIsTheMargins", Extent{}, on_paper({}, 1.0), 20, 20, 1},
      {"NothingAtAllIsTheSmallestPage", Extent{}, no_margin, min_page_pt / points_per_mm, min_page_pt / points_per_mm, 1},
      {"WideDrawingTurnsThePaper", wide, on_paper(a4, 1.0), 297, 210, 1},
      {"TallDrawingKeepsItUpright", tall, on_paper(a4, 1.0), 210, 297, 1},
      {"AskedOrientationWins", wide, on_paper(a4, 1.0, Orientation::kPortrait), 210, 297, 1},
      {"OnlyOneWayFits", extent_of({0, 0, 0}, {250, 10, 0}), on_paper(a4, 1.0), 297, 210, 1},
      {"FitScaleTakesTheLargerWay", wide, on_paper(a4, {}), 297, 210, 277.0 / 100},
      {"FitScaleInTheAskedWay", wide, on_paper(a4, {}, Orientation::kPortrait), 210, 297, 190.0 / 100},
      {"FitScaleOfADrawingWithoutSizeIsOneToOne", extent_of({5, 5, 0}, {5, 5, 0}), on_paper(a4, {}), 210, 297, 1},
      {"FitScaleOfADrawingOfNextToNoSizeStopsAtTheLargest", extent_of({0, 0, 0}, {1e-300, 1e-300, 0}),
       on_paper(a4, {}), 210, 297, max_scale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageLayout layout = page_layout(c.extent, c.page);
    EXPECT_NEAR(layout.width_pt, c.width_mm * points_per_mm, 1e-9);
    EXPECT_NEAR(layout.height_pt, c.height_mm * points_per_mm, 1e-9);
    EXPECT_NEAR(layout.scale, c.scale, 1e-12);
    // Without a point in the extent there is no centre to compare with.
    if (!c.extent.empty) {
      EXPECT_DOUBLE_EQ(layout.centre_x, (c.extent.min[0] + c.extent.max[0]) / 2) << "centred";
      EXPECT_DOUBLE_EQ(layout.centre_y, (c.extent.min[1] + c.extent.max[1]) / 2);
    }
  }
}

TEST(PageLayout, RefusesADrawingThatDoesNotFit) {
  const Extent wide = extent_of({0, 0, 0}, {300, 100, 0});
  struct Case {
    const char* name;
    Extent extent;
    PageOptions page;
    std::string message;
  };
  // With 190 x 277 mm of room on A4, a width of 200 is refused in portrait although the turned
  // paper would take it, and 100 x 10 at 4:1 counts as 400 x 40. A fitted page has no paper to
  // exceed, so the PDF limit applies instead: 6000 + 20 is more than 5080.
  const Case cases[] = {
      {"TooBigEitherWay", wide, on_paper(a4, 1.0),
       "the drawing is 300 x 100 mm at 1:1 and does not fit 210 x 297 mm paper either way within its 10 mm margins"},
      {"TooBigTheWayAsked", extent_of({0, 0, 0}, {200, 100, 0}), on_paper(a4, 1.0, Orientation::kPortrait),
       "the drawing is 200 x 100 mm at 1:1 and does not fit 210 x 297 mm paper (portrait) within its 10 mm margins"},
      {"EnlargedTooMuch", extent_of({0, 0, 0}, {100, 10, 0}), on_paper(a4, 4.0),
       "the drawing is 400 x 40 mm at 4:1 and does not fit"},
      {"FitPageLargerThanAPdfPage", extent_of({0, 0, 0}, {6000, 10, 0}), on_paper({}, 1.0),
       "the drawing is 6000 x 10 mm at 1:1, so its page would be 6020 x 30 mm, larger than a PDF page can be (5080 mm)"},
      {"ScaleBeyondTheLargest", wide, on_paper(a4, 1e308),
       "the scale 1e+308:1 is larger than 1000000000:1, the largest a page is drawn at"},
      {"ScaleThatOverflowsThePage", wide, on_paper(a4, 1e9), "does not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      page_layout(c.extent, c.page);
      ADD_FAILURE() << "no PageError";
    } catch (const PageError& e) {
      // The message is searched for as a part, so a row can give just the piece that matters to
      // it.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A drawing of no size stays small at whatever scale, so here the limit on the scale alone has
  // to refuse it.
  EXPECT_THROW(page_layout(extent_of({0, 0, 0}, {0, 0, 0}), on_paper({}, 2 * max_scale)), PageError);
  EXPECT_NO_THROW(page_layout(extent_of({0, 0, 0}, {277, 190, 0}), on_paper(a4, 1.0))) << "exactly the room";
  EXPECT_NO_THROW(fit_page_layout(extent_of({0, 0, 0}, {6000, 10, 0}), 1.0, 10)) << "pictures have no page limit";
}

// The default time is 2024-01-02 03:04:05 UTC, which the date test looks for in the file. Warnings
// are collected and dropped.
std::string pdf_of(const Model& m, const DrawingOptions& options = {}, std::time_t created = 1704164645) {
  std::ostringstream out, warnings;
  write_pdf(m, options, created, out, warnings);
  return out.str();
}

std::string png_of(const Model& m, const DrawingOptions& options = {}) {
  std::ostringstream out, warnings;
  write_png(m, options, out, warnings);
  return out.str();
}

std::uint32_t big_endian_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  // The cast keeps bytes from 0x80 up from being sign-extended over the higher bits, and at()
  // throws if the file is too short. The bytes 00 00 02 58 give 600.
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

TEST(WritePdf, WritesOneDeterministicPageDatedByTheInput) {
  const Model m = rich_model();
  const std::string pdf = pdf_of(m);
  EXPECT_EQ(pdf.rfind("%PDF-1.5\n", 0), 0u);
  EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
  EXPECT_EQ(pdf, pdf_of(m)) << "byte-identical";
  EXPECT_NE(pdf.find("/CreationDate (20240102030405Z)"), std::string::npos);
  EXPECT_NE(pdf.find("/Title (part.mxd)"), std::string::npos);
  EXPECT_NE(pdf.find("+DejaVuSans"), std::string::npos) << "the one font, embedded";
  EXPECT_NE(pdf_of(m, {}, 0), pdf) << "the date is the one given";
}

TEST(WritePdf, RefusesADrawingThatDoesNotFitBeforeWritingAnything) {
  DrawingOptions options;
  // The default margins take 2 x 10 mm, which leaves no room at all on this paper.
  options.page.paper = PaperSize{20, 20};
  std::ostringstream out, warnings;
  EXPECT_THROW(write_pdf(rich_model(), options, 0, out, warnings), PageError);
  EXPECT_EQ(out.str(), "");
}

TEST(WritePng, DrawsTheFitPageAtTheAskedSizeOnWhiteOrTransparent) {
  const Model m = model_of({line({0, 0, 0}, {100, 0, 0}), line({0, 0, 0}, {0, 30, 0})});
  DrawingOptions options;
  options.picture.size_pixels = 600;
  const std::string png = png_of(m, options);
  // The signature has 8 bytes and the IHDR chunk 4 + 4 + 13 + 4, together 33, so the offsets read
  // below lie inside the file: width at 16, height at 20, colour type at 25.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(big_endian_at(png, 16), 600u) << "the longer side";
  EXPECT_EQ(big_endian_at(png, 20), 250u) << "(30 + 20) / (100 + 20) of it";
  EXPECT_EQ(png[25], 2) << "RGB: an opaque white page";
  EXPECT_EQ(png, png_of(m, options)) << "byte-identical";

  options.picture.transparent = true;
  // Without margins the page is 100 x 30, so 600 pixels across give 180 down.
  options.page.margin_mm = 0;
  const std::string clear = png_of(m, options);
  EXPECT_EQ(clear[25], 6) << "RGBA";
  EXPECT_EQ(big_endian_at(clear, 20), 180u);

  options.picture.size_pixels = 1;
  // A single level line without margins has no height, which would come to 0 pixels.
  const std::string tiny = png_of(model_of({line({0, 0, 0}, {100, 0, 0})}), options);
  EXPECT_EQ(big_endian_at(tiny, 16), 1u);
  EXPECT_EQ(big_endian_at(tiny, 20), 1u) << "never fewer than one pixel";
}

}  // namespace
}  // namespace mxd
