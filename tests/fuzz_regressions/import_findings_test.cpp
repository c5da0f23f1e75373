// Faults that the whole-import fuzz target found, each as the smallest
// drawing that shows it, imported in-process and written by every writer.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "convert/model/import.h"
#include "mxdbuild/mxd_drawing.h"
#include "plugin/wmx_velder.h"
#include "wmx_test_support.h"
#include "convert/drawing/drawing.h"
#include "convert/formats/dxf/dxf_writer.h"
#include "convert/formats/json/json_writer.h"
#include "convert/formats/picture/picture_writer.h"
#include "convert/formats/pdf/pdf_writer.h"
#include "convert/formats/svg/svg_writer.h"

namespace {

mxd::Model import(const MxdBytes& bytes) {
  wmxtest::TempFile file(bytes.bytes());
  trnabsAppInfo app;
  wmxVelder lib(&app);
  mxd::Model model;
  mxd::import_file(lib, file.path(), model, nullptr);
  return model;
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Far from zero, adding 1 to a double can leave it as it was: a loop that
// counted quadrants in doubles from there never ended.
TEST(ImportFindingsTest, ArcsFarFromAngleZeroAreMeasuredAndWritten) {
  const double quarter = 6.283185307179586 / 4;
  const double far_starts[] = {std::ldexp(1.0, 53) * quarter, std::ldexp(1.0, 53) * quarter * 1.5, -1e16};
  for (double start : far_starts) {
    SCOPED_TRACE(start);
    // The end one step further: an arc of less than a turn.
    const double end = std::nextafter(start, HUGE_VAL);
    const mxd::Model model = import(MxdDrawing().circle({}, {10, 20}, 5, start, end).build());
    ASSERT_TRUE(model.read);
    ASSERT_EQ(model.items.size(), 1u);
    ASSERT_TRUE(model.items[0].curve() != nullptr);

    std::ostringstream warnings;
    const mxd::Drawing drawing = mxd::prepare_drawing(model, warnings);
    if (!drawing.extent.empty) {  // on the circle's box, whatever the angles mean there
      EXPECT_GE(drawing.extent.min[0], 5 - 1e-9);
      EXPECT_LE(drawing.extent.max[0], 15 + 1e-9);
      EXPECT_GE(drawing.extent.min[1], 15 - 1e-9);
      EXPECT_LE(drawing.extent.max[1], 25 + 1e-9);
    }
    std::ostringstream json, svg, dxf;
    mxd::write_json(model, json);
    mxd::write_svg(model, svg, warnings);
    mxd::write_dxf(model, dxf, warnings);
    EXPECT_TRUE(ends_with(svg.str(), "</svg>\n"));
    EXPECT_TRUE(ends_with(dxf.str(), "EOF\n"));
  }
}

// $HANDSEED counted the DXF 2000 tables five short, so a drawing of simple
// entities, each with exactly the handle its bound allowed, had handles at
// and above it.
TEST(ImportFindingsTest, Dxf2000HandlesStayBelowTheHandleSeed) {
  const mxd::Model model = import(MxdDrawing().circle({}, {0, 0}, 5).circle({}, {20, 0}, 5).build());
  ASSERT_TRUE(model.read);
  mxd::DrawingOptions options;
  options.dxf_version = mxd::DxfVersion::kR2000;
  std::ostringstream dxf, warnings;
  mxd::write_dxf(model, options, dxf, warnings);
  std::istringstream in(dxf.str());
  std::string code, value, previous;
  unsigned long long seed = 0, highest = 0;
  while (std::getline(in, code) && std::getline(in, value)) {
    if ((code == "  5" || code == "105") && previous == "$HANDSEED")
      seed = std::stoull(value, nullptr, 16);
    else if (code == "  5" || code == "105")
      highest = std::max(highest, std::stoull(value, nullptr, 16));
    previous = value;
  }
  EXPECT_GT(highest, 0u);
  EXPECT_LT(highest, seed);
}

// Fitted to its paper, an arc of next to no size was enlarged until its
// radius was infinite on the page, and cairo's arc never ended; an arc whose
// centre lies far off the page strays out of cairo's fixed-point range too.
TEST(ImportFindingsTest, ArcsOfAnySizeOnAPageAreDrawn) {
  struct Case {
    const char* name;
    double x, y, radius, start, end;
  };
  const Case cases[] = {
      {"NextToNoSize", 1.8366501681558558e-307, 1.8354143178071976e-307, 1.835889644864374e-307,
       1.8354143178071976e-307, 4.778309726736481e-299},
      {"CentreFarOffThePage", 0, -1e12, 1e12, 1.5707963267948966, 1.5707963267948966 + 1e-10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mxd::Model model = import(MxdDrawing().circle({}, {c.x, c.y}, c.radius, c.start, c.end).build());
    ASSERT_TRUE(model.read);
    mxd::DrawingOptions options;
    options.page.papers = {{"A4", {210, 297}}};
    options.page.scales.clear();
    options.picture.size_pixels = 64;
    std::ostringstream pdf, png, warnings;
    mxd::write_pdf(model, options, 0, pdf, warnings);
    mxd::write_png(model, options, 0, png, warnings);
    EXPECT_TRUE(ends_with(pdf.str(), "%%EOF\n"));
    EXPECT_EQ(png.str().substr(1, 3), "PNG");
  }
}

}  // namespace
