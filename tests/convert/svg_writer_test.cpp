/*
 * Checks the SVG writer by building small models, writing each to a string and looking for exact
 * fragments of markup in it. The fragments fix attribute order, number format and line breaks, so
 * a harmless reordering in the writer also fails here. Between them the tests cover the view box,
 * the nesting of layers, compounds and flipped curve groups, strokes, text and what Inkscape
 * reads. The last test takes the sample models instead and compares whole outputs of the SVG, DXF
 * and JSON writers between two runs.
 */
#include "convert/formats/svg/svg_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model_builder.h"
#include "sample_models.h"
#include "convert/formats/dxf/dxf_writer.h"
#include "convert/formats/json/json_writer.h"

namespace mxd {
namespace {

using namespace test;

// The warnings go to a stream of their own and are dropped, so a test built on this sees the
// drawing alone.
std::string svg_of(const Model& m) {
  std::ostringstream out, warnings;
  write_svg(m, out, warnings);
  return out.str();
}

// Plain substring search: a match says nothing about where in the document the fragment stands or
// how often it occurs.
bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(WriteSvg, FitsTheViewBoxToTheDrawingWithYUp) {
  struct Case {
    const char* name;
    Model model;
    std::string expected;
  };
  // SVG has y pointing down, so the top edge of the view box is the negated highest y less the
  // margin. For the first line that is -50 - 5 = -55, and the height is 50 + 2 * 5 = 60. The flat
  // line at y 3 has no height of its own, and the margin of 1 on both sides still gives it 2.
  const Case cases[] = {
      {"MarginIsAFifthOfTheLargerSide", model_of({line({0, 0, 0}, {100, 50, 0})}),
       R"(width="110.0mm" height="60.0mm" viewBox="-5.0 -55.0 110.0 60.0")"},
      {"SmallDrawingGetsAMarginOfOne", model_of({line({2, 3, 0}, {4, 3, 0})}),
       R"(width="4.0mm" height="2.0mm" viewBox="1.0 -4.0 4.0 2.0")"},
      {"CircleCountsWithItsRadius", model_of({circle({10, 10, 0}, 10)}),
       R"(viewBox="-1.0 -21.0 22.0 22.0")"},
      {"EmptyDrawing", model_of({}), R"(viewBox="-1.0 -1.0 2.0 2.0")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = svg_of(c.model);
    EXPECT_TRUE(contains(svg, c.expected)) << svg;
  }
}

TEST(WriteSvg, DrawsCurvesInAFlippedGroupAndTextsOutsideIt) {
  const std::string svg = svg_of(model_of({
      line({0, 0, 0}, {10, 0, 0}).name("wx1"),
      framed_text("UP", {5, 7, 0}, 2.5, {0, 1, 0}, {-1, 0, 0}).name("wx2"),
      framed_text("MIRROR", {1, 2, 0}, 2, {1, 0, 0}, {0, -1, 0}),
      circle({0, 0, 0}, 1).name("wx3"),
  }));
  // Texts stand outside the flipped group, as its scale would mirror their letters, so the matrix
  // negates y itself. The text runs along (0, 1) with up (-1, 0) at (5, 7): the first pair is the
  // direction with y negated, (0, -1), the second is up with x negated, (1, 0), and the last is
  // the position, (5, -7).
  EXPECT_TRUE(contains(svg, "<g id=\"layer-none\" class=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"(no layer)\">\n"
                            "<g transform=\"scale(1 -1)\" fill=\"none\">\n"
                            "<line x1=\"0.0\" y1=\"0.0\" x2=\"10.0\" y2=\"0.0\" stroke=\"#000000\" stroke-width=\"0.25\" data-name=\"wx1\"/>\n"
                            "</g>\n"
                            "<text transform=\"matrix(0.0 -1.0 1.0 0.0 5.0 -7.0)\" font-size=\"3.4293369055592766\""))
      << svg << "capitals 2.5 high: 2.5 / (1493 / 2048)";
  // A mirrored frame keeps its mirror: the up direction flips with it.
  EXPECT_TRUE(contains(svg, "<text transform=\"matrix(1.0 0.0 0.0 -1.0 1.0 -2.0)\" font-size=\"2.743469524447421\"")) << svg;
  // The circle comes after the texts in the model and must be drawn after them, so a second
  // flipped group is opened instead of adding it to the first.
  EXPECT_TRUE(contains(svg, "</text>\n<g transform=\"scale(1 -1)\" fill=\"none\">\n<circle")) << svg;
}

TEST(WriteSvg, GroupsItemsByLayerInLayerOrderAndHidesLayersThatAreOff) {
  // The items come in the order 5, 2, none, 5, so neither the order of the groups nor the single
  // group for layer 5 can come from the input order alone.
  const std::string svg = svg_of(model_of({
      line({}, {1, 0, 0}).layer(5, "Ma\xDF" "e <A&B>").visible(true),
      line({}, {1, 0, 0}).layer(2, "OFF").visible(false),
      line({}, {1, 0, 0}),
      line({}, {1, 0, 0}).layer(5, "Ma\xDF" "e <A&B>").visible(true),
  }));
  const std::size_t none = svg.find("<g id=\"layer-none\" class=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"(no layer)\">");
  const std::size_t off = svg.find("<g id=\"layer-2\" class=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"OFF\" "
                                   "data-layer-number=\"2\" data-layer-name=\"OFF\" display=\"none\">");
  const std::size_t named = svg.find("<g id=\"layer-5\" class=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"Ma\u00DF"
                                     "e &lt;A&amp;B&gt;\" data-layer-number=\"5\" data-layer-name=\"Ma\u00DF" "e &lt;A&amp;B&gt;\">");
  // These must stop the test: npos is the largest size_t, so a missing last group would still pass
  // the order checks below.
  ASSERT_NE(none, std::string::npos) << svg;
  ASSERT_NE(off, std::string::npos) << svg;
  ASSERT_NE(named, std::string::npos) << svg;
  EXPECT_LT(none, off);
  EXPECT_LT(off, named);
  // Searches again from one character past the first hit; finding nothing means that both items of
  // layer 5 share a group.
  EXPECT_EQ(svg.find("data-layer-number=\"5\"", svg.find("data-layer-number=\"5\"") + 1), std::string::npos)
      << "one group per layer";
}

TEST(WriteSvg, DrawsEachCompoundAsAGroupOfItsMembersInItsOwnLayer) {
  // The members lie on their compound's layer, on one that is off, on one that no top-level item
  // uses, and one has failed.
  const std::string svg = svg_of(model_of({
      line({}, {1, 0, 0}).layer(3, "OFF").visible(false),
      compound({line({}, {1, 0, 0}).name("wx1wx2").layer(4, "DIM").visible(true),
                line({}, {0, 1, 0}).name("wx1wx3").layer(3, "OFF").visible(false),
                text("10", {}, 2).name("wx1wx4").layer(9, "ELSEWHERE").visible(true),
                line({}, {}).name("wx1wx5").failed()})
          .name("wx1").layer(4, "DIM").visible(true),
  }));
  EXPECT_TRUE(contains(svg, "<g id=\"layer-4\" class=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"DIM\" "
                            "data-layer-number=\"4\" data-layer-name=\"DIM\">\n"
                            "<g class=\"compound\" data-class=\"annDimension\" data-name=\"wx1\">\n"
                            "<g transform=\"scale(1 -1)\" fill=\"none\">\n"))
      << svg;
  EXPECT_TRUE(contains(svg, "data-name=\"wx1wx2\"/>")) << svg;
  // Layer 3 has a hidden group of its own, but this member is drawn inside layer 4, so it has to
  // carry the display attribute itself.
  EXPECT_TRUE(contains(svg, "data-name=\"wx1wx3\" display=\"none\"/>")) << "a member on a layer that is off";
  // The first closing tag ends the compound and the second the layer, so the failed member after
  // the text has left nothing behind.
  EXPECT_TRUE(contains(svg, "data-name=\"wx1wx4\">10</text>\n</g>\n</g>")) << svg;
  EXPECT_FALSE(contains(svg, "ELSEWHERE")) << "members stay in their compound's layer";
  EXPECT_FALSE(contains(svg, "wx1wx5"));
}

TEST(WriteSvg, DrawsArcsAnticlockwiseInTwoHalvesAndFullTurnsAsCircles) {
  const std::string svg = svg_of(model_of({
      arc({0, 0, 0}, 2, 0, 3.141592653589793 / 2).name("quarter"),
      arc({5, 5, 0}, 1, 0, 6.283185307179586).name("full"),
      arc({5, 5, 0}, 1, 2, 2).name("equal"),
  }));
  // The first half ends at 45 degrees, at 2 * cos 45 = 1.414. A half never exceeds 180 degrees, so
  // the large-arc flag can stay 0, and sweep 1 turns anticlockwise once the group is flipped. The
  // fragment stops before the end point, whose x is not exactly 0 in floating point.
  EXPECT_TRUE(contains(svg, "<path d=\"M2.0 0.0 A2.0 2.0 0 0 1 1.4142135623730951 1.414213562373095 A2.0 2.0 0 0 1 ")) << svg;
  EXPECT_TRUE(contains(svg, "<circle cx=\"5.0\" cy=\"5.0\" r=\"1.0\" stroke=\"#000000\" stroke-width=\"0.25\" data-name=\"full\"/>")) << svg;
  // Equal start and end angles mean a full turn, not an arc of no length.
  EXPECT_TRUE(contains(svg, "r=\"1.0\" stroke=\"#000000\" stroke-width=\"0.25\" data-name=\"equal\"/>")) << svg;
}

TEST(WriteSvg, StrokesByPaletteWidthAndDashPatternWithDotsThatShow) {
  const std::string svg = svg_of(model_of({
      line({}, {1, 0, 0}).colour(1).width(0.6).font("solid"),
      polyline({{0, 0, 0}, {1, 1, 0}}).colour(5).font("onepointchain", {2, 1, 0, 1}),
      circle({}, 1).colour({}).font("dotted").width(0.5),
  }));
  EXPECT_TRUE(contains(svg, "stroke=\"#FF0000\" stroke-width=\"0.6\"/>")) << svg;
  // A dot is a dash of length 0 in the pattern and is written as a thousandth of the stroke width,
  // 0.25 / 1000 = 0.00025. The round caps set on the document make it a visible dot.
  EXPECT_TRUE(contains(svg, "<polyline points=\"0.0,0.0 1.0,1.0\" stroke=\"#0000FF\" stroke-width=\"0.25\" stroke-dasharray=\"2.0 1.0 0.00025 1.0\"/>")) << svg;
  // No lengths are given here, so the pattern comes from the font name; the dot again follows the
  // width, 0.5 / 1000.
  EXPECT_TRUE(contains(svg, "stroke=\"#000000\" stroke-width=\"0.5\" stroke-dasharray=\"5e-04 1.0\"/>")) << svg;
  EXPECT_TRUE(contains(svg, "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n<title>")) << "on the document";
}

// Inkscape's Layers panel lists the groups at the top that say they are
// layers, by their labels; --export-id picks one by its id.
TEST(WriteSvg, MakesEachLayerAnInkscapeLayerWithAnIdOfItsOwn) {
  // Number and name together tell layers apart, so WALLS and walls are two layers. Both would get
  // the id layer-3, and ids must be unique in a document, so the second gets a suffix. An empty
  // name falls back to the number as its label.
  const std::string svg = svg_of(model_of({
      line({}, {1, 0, 0}).layer(3, "WALLS"),
      line({}, {1, 0, 0}).layer(3, "walls"),
      line({}, {1, 0, 0}).layer(6, ""),
      line({}, {1, 0, 0}).layer(7, "A\"<B>"),
  }));
  EXPECT_TRUE(contains(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\""));
  for (const char* group : {"<g id=\"layer-3\" class=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"WALLS\"",
                            "<g id=\"layer-3-2\" class=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"walls\"",
                            "<g id=\"layer-6\" class=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"6\"",
                            "<g id=\"layer-7\" class=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"A&quot;&lt;B&gt;\""}) {
    SCOPED_TRACE(group);
    EXPECT_TRUE(contains(svg, group)) << svg;
  }
  EXPECT_FALSE(contains(svg, "class=\"drawing\"")) << "layers sit at the top, where Inkscape looks for them";
}

// Inkscape draws into its current layer, and opens on the last one unless
// told: the first shown is current, and the sheet is a locked layer under
// the drawing, not a loose object.
TEST(WriteSvg, MakesTheFirstShownLayerCurrentOverALockedSheet) {
  // Layer 2 comes first but is off, and layer 9 is the last, so only picking the first shown layer
  // gives layer-4.
  const std::string svg = svg_of(model_of({
      line({}, {1, 0, 0}).layer(2, "OFF").visible(false),
      line({}, {1, 0, 0}).layer(4, "ON").visible(true),
      line({}, {1, 0, 0}).layer(9, "LAST").visible(true),
  }));
  EXPECT_TRUE(contains(svg, "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\"")) << svg;
  EXPECT_TRUE(contains(svg, "<sodipodi:namedview id=\"view\" inkscape:current-layer=\"layer-4\"/>\n"
                            "<g id=\"sheet\" inkscape:groupmode=\"layer\" inkscape:label=\"sheet\" sodipodi:insensitive=\"true\">\n"
                            "<rect class=\"sheet\""))
      << svg;
  // With no layer shown there is none to make current, and the attribute is left out.
  const std::string all_off = svg_of(model_of({line({}, {1, 0, 0}).layer(2, "OFF").visible(false)}));
  EXPECT_TRUE(contains(all_off, "<sodipodi:namedview id=\"view\"/>")) << all_off;
}

// Capitals as high as the text's height in DejaVu Sans, bold for a font
// whose name says so.
TEST(WriteSvg, SizesTextsByTheirCapitalsAndDrawsBoldFontsBold) {
  // Weight is looked for between the font family and the fill, so the second fragment also proves
  // that Standard gets none.
  const std::string svg = svg_of(model_of({text("TITLE", {}, 7, 0, 0, "Bold"), text("note", {}, 3.5, 0, 0, "Standard")}));
  EXPECT_TRUE(contains(svg, "font-size=\"9.602143335565975\" font-family=\"&apos;DejaVu Sans&apos;, &apos;Bold&apos;, "
                            "sans-serif\" font-weight=\"bold\" fill"))
      << svg << "7 / (1493 / 2048)";
  EXPECT_TRUE(contains(svg, "font-size=\"4.801071667782987\" font-family=\"&apos;DejaVu Sans&apos;, &apos;Standard&apos;, "
                            "sans-serif\" fill"))
      << svg;
}

TEST(WriteSvg, WritesTextsAsEscapedUtf8WithoutControls) {
  // The literals are split after a hex escape because it would otherwise take in the digits or the
  // letter e that follow. The quote and the backslash at the end of the font name would upset the
  // quoted family name and are dropped.
  const std::string svg = svg_of(model_of({
      text("45\xB0 \xD8" "10 \xB1" "0.1", {}, 2, 0, 12, "Ma\xDF" "e'\\"),
      text(std::string("a\x01<b>\t\x81&", 8), {}, 2),
  }, "Zeichnung <1>.mxd"));
  EXPECT_TRUE(contains(svg, "font-family=\"&apos;DejaVu Sans&apos;, &apos;Ma\u00DF" "e&apos;, sans-serif\" fill")) << svg;
  EXPECT_TRUE(contains(svg, "textLength=\"12.0\" lengthAdjust=\"spacingAndGlyphs\" xml:space=\"preserve\">45\u00B0 \u00D8" "10 \u00B1" "0.1</text>")) << svg;
  // Each control becomes one replacement character, the tab included; 0x81 counts as one too.
  EXPECT_TRUE(contains(svg, ">a\uFFFD&lt;b&gt;\uFFFD\uFFFD&amp;</text>")) << svg;
  EXPECT_TRUE(contains(svg, "<title>Zeichnung &lt;1&gt;.mxd</title>")) << svg;
}

TEST(Writers, GiveByteIdenticalOutputForTheSameModel) {
  for (const auto& [name, model] : sample_models()) {
    SCOPED_TRACE(name);
    std::ostringstream svg1, svg2, dxf1, dxf2, json1, json2, warnings;
    write_svg(model, svg1, warnings);
    // The second run gets a fresh copy, so output that depended on where the model object lies in
    // memory could differ. The warnings are collected but not compared.
    write_svg(Model(model), svg2, warnings);
    write_dxf(model, dxf1, warnings);
    write_dxf(Model(model), dxf2, warnings);
    write_json(model, json1);
    write_json(Model(model), json2);
    EXPECT_EQ(svg1.str(), svg2.str());
    EXPECT_EQ(dxf1.str(), dxf2.str());
    EXPECT_EQ(json1.str(), json2.str());
  }
}

}  // namespace
}  // namespace mxd
