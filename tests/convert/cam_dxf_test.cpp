// The cam profile of the DXF writer, the layer map and the contour report,
// on models built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "convert/contours/contour_report.h"
#include "convert/drawing/drawing.h"
#include "convert/drawing/layer_map.h"
#include "convert/formats/dxf/dxf_sink.h"
#include "convert/formats/dxf/dxf_writer.h"
#include "model_builder.h"

namespace mxd {
namespace {

using namespace test;
using Tags = std::vector<DxfTag>;
constexpr double pi = 3.14159265358979323846;

// Collects the tags in memory, so the tests compare (code, value) pairs and not text. The warnings
// string is overwritten, not appended to, which lets one string serve two runs in a row.
Tags tags_of(const Model& m, const DrawingOptions& options, std::string* warnings = nullptr) {
  DxfTagCollector collector;
  std::ostringstream said;
  write_dxf(m, options, collector, said);
  if (warnings != nullptr) *warnings = said.str();
  return collector.tags();
}

// The entities, each from its (0, TYPE) tag to the next.
std::vector<Tags> entities(const Tags& tags) {
  std::vector<Tags> out;
  bool inside = false;
  // Stopping one short keeps tags[i + 1] in range. Written as i + 1 < size() it also copes with an
  // empty list, where size() - 1 would wrap round.
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    // A section's name is the tag after (0, SECTION), so the flag is set by looking one tag ahead.
    // The skip below has to come before the ENDSEC test, or the ENDSEC of an earlier section would
    // end the loop.
    if (tags[i] == DxfTag{0, "SECTION"}) inside = tags[i + 1] == DxfTag{2, "ENTITIES"};
    if (!inside || tags[i] == DxfTag{0, "SECTION"} || tags[i] == DxfTag{2, "ENTITIES"}) continue;
    if (tags[i] == DxfTag{0, "ENDSEC"}) break;
    if (tags[i].first == 0) out.emplace_back();
    // The guard covers a tag that comes before the first (0, TYPE), when there is no entity yet to
    // add it to.
    if (!out.empty()) out.back().push_back(tags[i]);
  }
  return out;
}

// Keeps the order of the tags, so a code that repeats, such as the bulge 42 inside an LWPOLYLINE,
// reads along the polyline.
std::vector<std::string> values(const Tags& e, int code) {
  std::vector<std::string> v;
  for (const DxfTag& t : e)
    if (t.first == code) v.push_back(t.second);
  return v;
}
// A missing code gives an empty string, so a comparison with the wanted value fails in the normal
// way instead of reading from an empty vector.
std::string value(const Tags& e, int code) {
  const std::vector<std::string> v = values(e, code);
  return v.empty() ? std::string() : v.front();
}

// front() relies on entities() opening every entry with its (0, TYPE) tag.
std::vector<std::string> types(const std::vector<Tags>& es) {
  std::vector<std::string> t;
  for (const Tags& e : es) t.push_back(e.front().second);
  return t;
}

// The sample plate's outline, 120 x 80, its corners rounded but one
// chamfered, drawn clockwise and out of order; a bore inside; a hole; a
// text, a centre line and a line of a layer that is off.
Model plate() {
  const auto edge = [](ItemMaker m) { return m.layer(1, "OUTLINE").visible(true); };
  // The lines run clockwise but arcs sweep anticlockwise: the first arc goes from 1.5 pi on to 0,
  // that is from (110, 0) to (120, 10). Whichever way the outline is followed, some pieces have to
  // be turned round to join the others.
  return model_of({
      edge(line({110, 0, 0}, {10, 0, 0})),
      edge(arc({110, 10, 0}, 10, 1.5 * pi, 0)),
      edge(line({120, 70, 0}, {120, 10, 0})),
      edge(line({110, 80, 0}, {120, 70, 0})),
      edge(arc({10, 70, 0}, 10, pi / 2, pi)),
      edge(line({10, 80, 0}, {110, 80, 0})),
      edge(line({0, 10, 0}, {0, 70, 0})),
      edge(arc({10, 10, 0}, 10, pi, 1.5 * pi)),
      edge(circle({45, 40, 0}, 5)),
      circle({10, 10, 0}, 2.75).name("wx20_Hole_0").layer(2, "HOLES").visible(true),
      text("PLATE", {0, -20, 0}, 5).layer(5, "TEXT").visible(true),
      line({25, 40, 0}, {65, 40, 0}).layer(3, "CENTRE").visible(true).font("onepointchain"),
      line({0, 0, 0}, {120, 80, 0}).layer(7, "CONSTRUCTION").visible(false),
  });
}

// Fields not set here keep their defaults. Each caller gets its own copy, on which it changes the
// holes, the annotations or the layer map.
DrawingOptions cam(DxfVersion version = DxfVersion::kR12) {
  DrawingOptions o;
  o.dxf_profile = DxfProfile::kCam;
  o.dxf_version = version;
  o.writing.threads = 1;
  return o;
}

TEST(WriteCamDxf, WritesTheOutlineAsOneClosedPolylineAnticlockwiseAndTheBoreInsideClockwise) {
  for (DxfVersion version : {DxfVersion::kR12, DxfVersion::kR2000}) {
    const bool r2000 = version == DxfVersion::kR2000;
    SCOPED_TRACE(r2000 ? "2000" : "R12");
    const std::vector<Tags> es = entities(tags_of(plate(), cam(version)));
    // R12: each polyline's VERTEXes and SEQEND follow it.
    std::vector<Tags> polylines;
    for (const Tags& e : es)
      if (e.front().second == (r2000 ? "LWPOLYLINE" : "POLYLINE")) polylines.push_back(e);
    // Fatal on a wrong count, because the lines below index both polylines. They also rely on the
    // order: the outline first, then the bore.
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_EQ(value(polylines[0], 70), "1");  // closed
    EXPECT_EQ(value(polylines[1], 70), "1");
    if (r2000) {
      // Five lines and three arcs make eight vertices. A bulge is tan(sweep / 4), about 0.414 for
      // a quarter turn. The straight sides must carry no 42 tag at all, since a written 0 would
      // fail the loop below.
      EXPECT_EQ(value(polylines[0], 90), "8");
      // Anticlockwise: the corners' bulges are positive; clockwise the bore's.
      for (const std::string& b : values(polylines[0], 42)) EXPECT_GT(std::stod(b), 0);
      // One bulge cannot hold a full circle, as tan(2 pi / 4) has no finite value. The bore is
      // therefore two half circles, each tan(pi / 4) = 1, with the minus sign for clockwise.
      EXPECT_EQ(values(polylines[1], 42), (std::vector<std::string>{"-1.0", "-1.0"}));
    } else {
      // In R12 the vertices are entities of their own, so they are counted over both polylines: 8
      // of the outline and 2 of the bore.
      std::size_t vertices = 0;
      for (const Tags& e : es) vertices += e.front().second == "VERTEX";
      EXPECT_EQ(vertices, 10u);
    }
    // No text, no centre line, nothing of the layer that is off.
    for (const Tags& e : es) {
      EXPECT_NE(e.front().second, "TEXT");
      EXPECT_NE(e.front().second, "LINE");
      EXPECT_NE(value(e, 8), "CONSTRUCTION");
      EXPECT_NE(value(e, 8), "CENTRE");
    }
  }
}

TEST(WriteCamDxf, WritesHolesAsPointsOnTheirDiameterLayersAndAsCirclesWhenAsked) {
  struct Case {
    const char* name;
    HoleOutput holes;
    DxfVersion version;
    std::vector<std::string> types;
    // Null where no POINT is expected, and so no drill layer either.
    const char* drill_layer;
  };
  // The layer is named after the diameter, not the radius: 2 x 2.75 gives 5.5. R12 names cannot
  // hold the point, which becomes an underscore there.
  const Case cases[] = {
      {"BothR12", HoleOutput::kBoth, DxfVersion::kR12, {"POINT", "POINT", "CIRCLE", "POINT", "CIRCLE"}, "DRILL_5_5"},
      {"Both2000", HoleOutput::kBoth, DxfVersion::kR2000, {"POINT", "POINT", "CIRCLE", "POINT", "CIRCLE"}, "DRILL_5.5"},
      {"Points", HoleOutput::kPoints, DxfVersion::kR12, {"POINT", "POINT", "POINT"}, "DRILL_5_5"},
      {"Circles", HoleOutput::kCircles, DxfVersion::kR12, {"CIRCLE", "CIRCLE", "CIRCLE"}, nullptr},
  };
  // At one place a drill of 5.5 and a counterbore of 9.0004 (rounded to
  // 9), and the same 5.5 hole twice; another 5.5 hole elsewhere.
  const Model m = model_of({
      circle({10, 10, 0}, 2.75).name("wx4_Hole_0").layer(2, "HOLES"),
      circle({10, 10, 0}, 4.5002).name("wx5_Hole_0").layer(2, "HOLES"),
      circle({10, 10, 0}, 2.75).name("wx6_Hole_0").layer(2, "HOLES"),
      circle({30, 10, 0}, 2.75).name("wx4_Hole_1").layer(2, "HOLES"),
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingOptions o = cam(c.version);
    o.cam.holes = c.holes;
    const std::vector<Tags> es = entities(tags_of(m, o));
    std::vector<std::string> got;
    for (const std::string& t : types(es))
      if (t == "POINT" || t == "CIRCLE") got.push_back(t);
    std::vector<std::string> want = c.types;
    // Four circles give four CIRCLEs but three POINTs. The third circle repeats the place and
    // diameter of the first, so it adds no second drill point, which is why two CIRCLEs stand next
    // to each other.
    if (c.holes == HoleOutput::kBoth) want = {"POINT", "CIRCLE", "POINT", "CIRCLE", "CIRCLE", "POINT", "CIRCLE"};
    if (c.holes == HoleOutput::kCircles) want = {"CIRCLE", "CIRCLE", "CIRCLE", "CIRCLE"};
    EXPECT_EQ(got, want);
    std::vector<std::string> drill_layers;
    for (const Tags& e : es)
      if (e.front().second == "POINT") drill_layers.push_back(value(e, 8));
    if (c.drill_layer != nullptr) {
      // The counterbore in the middle has a whole diameter once rounded, so its layer name is the
      // same in both versions.
      EXPECT_EQ(drill_layers, (std::vector<std::string>{c.drill_layer, "DRILL_9", c.drill_layer}));
    } else {
      EXPECT_TRUE(drill_layers.empty());
    }
  }
}

TEST(WriteCamDxf, KeepsWhatItLeavesOutWithAnnotationsOrOnAMappedLayerAndCirclesAsCirclesWhenAsked) {
  DrawingOptions o = cam();
  o.cam.annotations = true;
  std::vector<std::string> got = types(entities(tags_of(plate(), o)));
  EXPECT_NE(std::find(got.begin(), got.end(), "TEXT"), got.end());
  // The centre line and the line off are open chains now.
  std::size_t polylines = 0;
  for (const std::string& t : got) polylines += t == "POLYLINE";
  // The outline and the bore, both closed, and the two open chains.
  EXPECT_EQ(polylines, 4u);

  // Fresh options turn the annotations off again, so the centre line can get through by its entry
  // in the layer map alone.
  o = cam();
  o.layer_map = parse_layer_map("CENTRE,CUT\n");
  o.cam.circles_as_circles = true;
  const std::vector<Tags> es = entities(tags_of(plate(), o));
  bool centre_line = false, bore_circle = false;
  for (const Tags& e : es) {
    // The flags gather over all entities, so the test does not depend on where in the output the
    // two stand. The bore's layer is not in the map and keeps its own name.
    centre_line = centre_line || (e.front().second == "POLYLINE" && value(e, 8) == "CUT");
    bore_circle = bore_circle || (e.front().second == "CIRCLE" && value(e, 8) == "OUTLINE");
  }
  EXPECT_TRUE(centre_line);
  EXPECT_TRUE(bore_circle);
}

TEST(WriteCamDxf, SaysWhereThreeOrMorePiecesMeet) {
  // The point (10, 0) ends the first line and starts the other two, so a chain arriving there has
  // no single way on.
  const Model m = model_of({line({0, 0, 0}, {10, 0, 0}).layer(1, "A"), line({10, 0, 0}, {20, 0, 0}).layer(1, "A"),
                            line({10, 0, 0}, {10, 10, 0}).layer(1, "A")});
  std::string warnings;
  tags_of(m, cam(), &warnings);
  EXPECT_NE(warnings.find("layer 1 A: 3 pieces meet at (10.0, 0.0)"), std::string::npos) << warnings;
}

TEST(LayerMap, RenamesMergesAndColoursLayersInTheDrawingProfile) {
  DrawingOptions o;
  o.dxf_version = DxfVersion::kR2000;
  // The quoted "2" is a name, not a number, and finds the layer whose name is 2. Rows 1 and 3
  // share a target, which merges two layers. Row 4 matches nothing and is reported by its line.
  o.layer_map = parse_layer_map("1,Mill 6mm,1\n\"2\",Drill.tool\n3,Mill 6mm\n42,NOWHERE\n");
  const Model m = model_of({line({0, 0, 0}, {1, 0, 0}).layer(1, "OUTLINE"), line({0, 0, 0}, {1, 0, 0}).layer(2, "2"),
                            line({0, 0, 0}, {1, 0, 0}).layer(3, "SLOTS"), line({0, 0, 0}, {1, 0, 0}).layer(4, "REST")});
  std::string warnings;
  // One entity per line in the order of the model, which the indexes below rely on. The fourth
  // layer is not in the map and keeps its name.
  const std::vector<Tags> es = entities(tags_of(m, o, &warnings));
  ASSERT_EQ(es.size(), 4u);
  EXPECT_EQ(value(es[0], 8), "Mill 6mm");
  EXPECT_EQ(value(es[1], 8), "Drill.tool");
  EXPECT_EQ(value(es[2], 8), "Mill 6mm");
  EXPECT_EQ(value(es[3], 8), "REST");
  EXPECT_NE(warnings.find("layer map line 4: no layer 42 in the drawing"), std::string::npos) << warnings;

  // R12 writes the names in its own characters, and says so.
  o.dxf_version = DxfVersion::kR12;
  // This run replaces the warnings of the one before. Letters become capitals and the space an
  // underscore.
  const std::vector<Tags> r12 = entities(tags_of(m, o, &warnings));
  EXPECT_EQ(value(r12[0], 8), "MILL_6MM");
  EXPECT_NE(warnings.find("layer map line 1: DXF layer 'Mill 6mm' is written as 'MILL_6MM'"), std::string::npos);
}

TEST(ParseLayerMap, ReadsRowsAsTheFormatHasThem) {
  // The byte order mark is a literal of its own because a hex escape takes in every hex digit
  // after it: joined up, \xBF would swallow the 1 of the first field.
  const std::vector<LayerMapEntry> map =
      parse_layer_map("\xEF\xBB\xBF" "1, OUTER ,7\r\n\r\n\"12\",\"Tool \"\"A\"\"\"\nHOLES , \"Drill, 5\" \n\n 255 ,x\n");
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map[0].layer.number, 1);
  EXPECT_EQ(map[0].dxf_name, "OUTER");
  EXPECT_EQ(map[0].colour, 7);
  EXPECT_EQ(map[1].layer.name, "12");
  EXPECT_FALSE(map[1].layer.number);
  EXPECT_EQ(map[1].dxf_name, "Tool \"A\"");
  EXPECT_EQ(map[1].line, 3u);
  EXPECT_EQ(map[2].layer.name, "HOLES");
  EXPECT_EQ(map[2].dxf_name, "Drill, 5");
  EXPECT_EQ(map[3].layer.number, 255);
  EXPECT_EQ(map[3].line, 6u);
}

TEST(ParseLayerMap, RefusesALineThatIsNotARowNamingIt) {
  struct Bad {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // Messages are compared whole, line number included. OneField shows that a good first row does
  // not save the map. A quoted line break counts as a control character, so a row cannot run over
  // two lines. LargeFile holds nothing but blank lines, which leaves its size as the one reason to
  // refuse it, and its message names no line.
  const Bad bad[] = {
      {"OneField", "1,A\nOUTLINE\n", "line 2: needs a drawing layer and a DXF layer name, by a comma"},
      {"FourFields", "1,A,2,3\n", "line 1: more than three fields (drawing layer, DXF layer name, colour)"},
      {"NumberTooLarge", "256,A\n", "line 1: layer number 256 is out of range (0-255; a name of digits is written in quotes)"},
      {"ColourZero", "1,A,0\n", "line 1: colour '0' is not a DXF colour number (1 to 255)"},
      {"ColourWord", "1,A,red\n", "line 1: colour 'red' is not a DXF colour number (1 to 255)"},
      {"EmptyName", "1,\n", "line 1: the DXF layer name is empty"},
      {"EmptyLayer", ",A\n", "line 1: the drawing layer is empty"},
      {"OpenQuote", "1,\"A\n", "line 1: a quoted field is not closed"},
      {"StrayQuote", "1,A\"B\n", "line 1: a quote inside a field that is not quoted"},
      {"AfterQuote", "1,\"A\"B\n", "line 1: text after a quoted field"},
      {"NotUtf8", "1,\xC3\n", "line 1: not UTF-8"},
      {"Control", "1,A\x01\n", "line 1: a control character in a field"},
      {"LineBreakInAName", "1,\"A\nB\"\n", "line 1: a control character in a field"},
      {"LongLine", "1," + std::string(5000, 'x') + "\n", "line 1: longer than 4096 bytes"},
      {"LargeFile", std::string(max_layer_map_bytes + 1, '\n'), "larger than 1048576 bytes"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    try {
      parse_layer_map(b.bytes);
      // Reached when nothing was thrown, so a row wrongly accepted fails the test under its own
      // name.
      ADD_FAILURE() << "accepted";
    } catch (const LayerMapError& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
}

TEST(ContourReport, SaysPerLayerWhatClosesWhatDoesNotAndWhere) {
  // A triangle open by 0.5 at one corner, and a circle.
  const Model m = model_of({line({0, 0, 0}, {50, 0, 0}).layer(1, "A"), line({50, 0, 0}, {0, 40, 0}).layer(1, "A"),
                            line({0, 40, 0}, {0, 0.5, 0}).layer(1, "A"), circle({20, 10, 0}, 3).layer(1, "A")});
  std::ostringstream none;
  const Drawing drawing = prepare_drawing(m, none);
  const ContourReport r = report_contours(m, drawing, 0.01, true);
  ASSERT_EQ(r.layers.size(), 1u);
  const LayerContours& a = r.layers[0];
  // The circle closes by itself, with the area pi x 3 x 3.
  ASSERT_EQ(a.closed.size(), 1u);
  EXPECT_NEAR(a.closed[0].area, pi * 9, 1e-9);
  ASSERT_EQ(a.open.size(), 1u);
  // The chain runs (0, 0), (50, 0), (0, 40), (0, 0.5), so its two ends lie 0.5 apart. All three
  // lines stay in one open chain, starting with item 0.
  EXPECT_NEAR(a.open[0].at_start.size, 0.5, 1e-12);
  ASSERT_EQ(a.open[0].pieces.size(), 3u);
  EXPECT_EQ(a.open[0].pieces[0].item, 0u);
  std::ostringstream text;
  write_contour_summary(text, r);
  EXPECT_NE(text.str().find("  1 A: 1 closed, 1 open"), std::string::npos) << text.str();
  // The searched text stops after "length ", so the figure itself is not pinned down here.
  EXPECT_NE(text.str().find("open: (0.0, 0.0) to (0.0, 0.5), length "), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("gap 0.5 at the start to (0.0, 0.5)"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace mxd
