/*
 * Checks DXF output by writing a model into a collector and comparing slices of the resulting list
 * of (group code, value) pairs with literal tags. The helpers narrow the list step by step: from
 * the whole drawing to one section, then to entries that start at group code 0, then to one symbol
 * table. Most values are compared as text, so number formatting is pinned along with content.
 * Names, text values, linetype shapes and lineweights are also tested directly, without a model.
 * Another test compares the text written to a stream with the tag list, which carries the tag
 * checks over to real file output.
 */
#include "convert/formats/dxf/dxf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model_builder.h"
#include "sample_models.h"
#include "convert/formats/dxf/dxf_names.h"
#include "convert/formats/dxf/dxf_sink.h"

namespace mxd {
namespace {

using namespace test;
using Tags = std::vector<DxfTag>;

// Uses the write_dxf overload without options, which writes R12, as the AC1009 in the header test
// shows. The warnings are dropped, so an item that fails shows here by its absence from the tags.
Tags tags_of(const Model& m) {
  DxfTagCollector collector;
  std::ostringstream warnings;
  write_dxf(m, collector, warnings);
  return collector.tags();
}

// The tags of one section, after its (2, NAME) and before its ENDSEC.
Tags section(const Tags& tags, const std::string& name) {
  // Adding 1 to i, rather than taking 1 from the size, keeps the bound right for an empty list,
  // where size() - 1 would wrap round to a huge number.
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    if (tags[i] == DxfTag{0, "SECTION"} && tags[i + 1] == DxfTag{2, name}) {
      Tags body;
      // Running off the end of the list also closes the section, so a missing ENDSEC yields the
      // remaining tags instead of reading past the vector.
      for (std::size_t j = i + 2; j < tags.size() && tags[j] != DxfTag{0, "ENDSEC"}; ++j) body.push_back(tags[j]);
      return body;
    }
  }
  // A section that is absent and one that is empty look the same to the caller.
  return {};
}

// Splits tags into entries that each begin with a (0, ...) tag.
std::vector<Tags> entries(const Tags& tags) {
  std::vector<Tags> result;
  for (const DxfTag& t : tags) {
    // The empty() test gives tags that precede the first group code 0 an entry of their own;
    // without it back() would be called on an empty vector. The tags (0, LINE), (8, 0), (0,
    // CIRCLE) split into entries of two tags and one.
    if (t.first == 0 || result.empty()) result.emplace_back();
    result.back().push_back(t);
  }
  return result;
}

std::vector<Tags> entities_of(const Model& m) { return entries(section(tags_of(m), "ENTITIES")); }

// The entries of one table, between its TABLE head and ENDTAB.
std::vector<Tags> table(const Tags& tags, const std::string& name) {
  std::vector<Tags> result;
  bool inside = false;
  for (const Tags& e : entries(section(tags, "TABLES"))) {
    // front() needs no check because entries() puts at least one tag in each entry it makes. A
    // head such as (0, TABLE), (2, LTYPE), (70, 4) is one entry, so the table's name is at index
    // 1.
    if (e.front().second == "TABLE") {
      inside = e.size() > 1 && e[1] == DxfTag{2, name};
      continue;
    }
    // The flag is cleared before the push below, which keeps the ENDTAB entry out of the result.
    if (e.front().second == "ENDTAB") inside = false;
    if (inside) result.push_back(e);
  }
  return result;
}

// Gives the first value with this code. A missing code records a failure but does not stop the
// test, so the 0 that is returned cannot pass unnoticed even where 0 is the expected value.
double value_of(const Tags& entry, int code) {
  for (const DxfTag& t : entry)
    if (t.first == code) return std::strtod(t.second.c_str(), nullptr);
  ADD_FAILURE() << "no group code " << code;
  return 0;
}

TEST(WriteDxf, WritesTheSectionsOfAnR12FileAndEndsWithEof) {
  const Tags tags = tags_of(model_of({line({1, 2, 0}, {3, 5, -1})}));
  std::vector<std::string> sections;
  for (std::size_t i = 0; i + 1 < tags.size(); ++i)
    if (tags[i] == DxfTag{0, "SECTION"}) sections.push_back(tags[i + 1].second);
  EXPECT_EQ(sections, (std::vector<std::string>{"HEADER", "TABLES", "BLOCKS", "ENTITIES"}));
  EXPECT_EQ(tags.back(), (DxfTag{0, "EOF"}));
  // The extents are taken axis by axis, not from one end of the line: z runs from -1 at the second
  // point up to 0 at the first, while x and y have their minimum at the first point.
  const Tags expected_header = {
      {9, "$ACADVER"}, {1, "AC1009"},     {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}, {9, "$INSBASE"},
      {10, "0.0"},     {20, "0.0"},       {30, "0.0"},         {9, "$EXTMIN"},   {10, "1.0"},
      {20, "2.0"},     {30, "-1.0"},      {9, "$EXTMAX"},      {10, "3.0"},      {20, "5.0"},
      {30, "0.0"},     {9, "$LTSCALE"},   {40, "1.0"}};
  EXPECT_EQ(section(tags, "HEADER"), expected_header);
}

TEST(WriteDxf, WritesEachCurveWithItsLayerColourLinetypeAndGeometry) {
  struct Case {
    const char* name;
    Item item;
    std::vector<Tags> expected;
  };
  // Common tags come in a fixed order: layer 8, linetype 6, colour 62, then geometry, with
  // linetype and colour left out when they are defaults. Colour 0 is written as 7, since 0 in
  // group 62 means BYBLOCK. An arc from 1 to 1 + 2 pi has no distinct ends and becomes a CIRCLE
  // without 50 and 51. A polyline whose points share z = 2 stays flat and keeps its width in 40
  // and 41; with z of 0 and 1 it gets flag 8, its vertices get 32, and the width is dropped.
  const Case cases[] = {
      {"Line", line({1, 2, 0}, {3, 4, 0.5}).layer(3, "walls").visible(true).colour(1).font("dashed"),
       {{{0, "LINE"}, {8, "WALLS"}, {6, "DASHED"}, {62, "1"}, {10, "1.0"}, {20, "2.0"}, {30, "0.0"},
         {11, "3.0"}, {21, "4.0"}, {31, "0.5"}}}},
      {"CircleWithDefaultColourAndFont", circle({1, 2, 0}, 3).colour({}).default_font(),
       {{{0, "CIRCLE"}, {8, "0"}, {10, "1.0"}, {20, "2.0"}, {30, "0.0"}, {40, "3.0"}}}},
      {"QuarterArcInBlack", arc({0, 0, 0}, 2, 0, 1.5707963267948966).colour(0).font("solid"),
       {{{0, "ARC"}, {8, "0"}, {6, "CONTINUOUS"}, {62, "7"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"},
         {40, "2.0"}, {50, "0.0"}, {51, "90.0"}}}},
      {"FullTurnArcIsACircle", arc({0, 0, 0}, 2, 1, 1 + 6.283185307179586),
       {{{0, "CIRCLE"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {40, "2.0"}}}},
      {"FlatPolylineCarriesItsWidth", polyline({{0, 0, 2}, {1, 0, 2}}).width(0.6),
       {{{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0.0"}, {20, "0.0"}, {30, "2.0"}, {70, "0"}, {40, "0.6"}, {41, "0.6"}},
        {{0, "VERTEX"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "2.0"}},
        {{0, "VERTEX"}, {8, "0"}, {10, "1.0"}, {20, "0.0"}, {30, "2.0"}},
        {{0, "SEQEND"}, {8, "0"}}}},
      {"PolylineWithoutPositiveWidthHasNone", polyline({{0, 0, 0}, {1, 0, 0}}).width(0),
       {{{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {70, "0"}},
        {{0, "VERTEX"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}},
        {{0, "VERTEX"}, {8, "0"}, {10, "1.0"}, {20, "0.0"}, {30, "0.0"}},
        {{0, "SEQEND"}, {8, "0"}}}},
      {"PolylineOffThePlaneIs3D", polyline({{0, 0, 0}, {1, 0, 1}}).width(0.6),
       {{{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {70, "8"}},
        {{0, "VERTEX"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {70, "32"}},
        {{0, "VERTEX"}, {8, "0"}, {10, "1.0"}, {20, "0.0"}, {30, "1.0"}, {70, "32"}},
        {{0, "SEQEND"}, {8, "0"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entities_of(model_of({c.item})), c.expected);
  }
}

TEST(WriteDxf, WritesArcAnglesInDegreesAnticlockwiseWithTheExactSweep) {
  struct Case {
    const char* name;
    double start, end;
    double start_degrees, end_degrees;
  };
  // Angles come out within one turn: an end of 1 + 2 pi becomes 57.3 degrees and a start of -pi/2
  // becomes 270. An end smaller than the start is left so, because a DXF arc runs anticlockwise
  // from start to end. The sweep of 1e-9 radians must survive as 5.7e-8 degrees and not be taken
  // for an empty or full turn.
  const Case cases[] = {
      {"EndPushedPastTwoPi", 5, 1 + 6.283185307179586, 286.4788975654116, 57.29577951308232},
      {"NegativeStart", -1.5707963267948966, 0, 270, 0},
      {"EndBeforeStartGoesRound", 3.141592653589793, 1.5707963267948966, 180, 90},
      {"SmallSweep", 0.5, 0.5 + 1e-9, 28.64788975654116, 28.64788975654116 + 5.729577951308232e-8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Tags> entities = entities_of(model_of({arc({0, 0, 0}, 1, c.start, c.end)}));
    // Stops the test here if the count is wrong, since the checks below index the first entity.
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0].front().second, "ARC");
    // The tolerance is far below the 5.7e-8 degrees of the small sweep, so start and end written
    // as the same angle would still fail.
    EXPECT_NEAR(value_of(entities[0], 50), c.start_degrees, 1e-10);
    EXPECT_NEAR(value_of(entities[0], 51), c.end_degrees, 1e-10);
  }
}

TEST(WriteDxf, WritesTextsWithHeightRotationStyleAndMirror) {
  // The first text runs along +Y, hence the rotation of 90 degrees. Its width of 10 selects the
  // fit alignment, 72 = 5, whose second point is (1, 2) + 10 * (0, 1) = (1, 12). The other two
  // have no positive width to fit and so carry neither 72 nor a second point.
  const std::vector<Tags> entities = entities_of(model_of({
      framed_text("45\xB0", {1, 2, 0}, 3.5, {0, 1, 0}, {-1, 0, 0}, 10, "ISO").layer(1, "T").colour(2),
      framed_text("M", {0, 0, 0}, 2, {1, 0, 0}, {0, -1, 0}),
      framed_text("E", {0, 0, 0}, 2, {1, 0, 0}, {0, 1, 0}, 0, ""),
  }));
  // In the second text the up direction is (0, -1, 0) while the text still runs along +X. That is
  // a mirror image, not a rotation, so it appears as flag 71 = 4 with no group 50. The empty font
  // name of the third falls back to the STANDARD style.
  const std::vector<Tags> expected = {
      {{0, "TEXT"}, {8, "T"}, {62, "2"}, {10, "1.0"}, {20, "2.0"}, {30, "0.0"}, {40, "3.5"}, {1, "45%%d"},
       {50, "90.0"}, {7, "ISO"}, {72, "5"}, {11, "1.0"}, {21, "12.0"}, {31, "0.0"}},
      {{0, "TEXT"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {40, "2.0"}, {1, "M"}, {7, "DEFAULT_FONT"}, {71, "4"}},
      {{0, "TEXT"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {40, "2.0"}, {1, "E"}, {7, "STANDARD"}},
  };
  EXPECT_EQ(entities, expected);
}

TEST(DxfTextValue, WritesTheSpecialSignsAsPercentCodes) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // A percent sign is written as the code %%% when another percent sign follows it in the output,
  // otherwise it stays single. So 5% before a degree sign gives 5, %%%, %%d, and a literal %%d
  // gives %%% for the first sign, then % and d. String literals are split after a hex escape where
  // the next character is itself a hex digit and would be read into the escape.
  const Case cases[] = {
      {"Degree", "45\xB0", "45%%d"},
      {"Diameter", "\xD8" "10", "%%c10"},
      {"PlusMinus", "\xB1" "0.1", "%%p0.1"},
      {"SmallOSlashStays", "\xF8", "\xF8"},
      {"LonePercentStays", "50% off", "50% off"},
      {"PercentBeforeACodeIsEscaped", "5%\xB0", "5%%%%%d"},
      {"LiteralPercentCodeStaysLiteral", "%%d", "%%%%d"},
      {"DoublePercentAtTheEnd", "100%%", "100%%%%"},
      {"OtherWindows1252Kept", "Stra\xDF" "e \x80", "Stra\xDF" "e \x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dxf_text_value(c.text), c.expected);
  }
}

TEST(WriteDxf, NeverWritesAControlCharacterIntoAValue) {
  // The explicit lengths matter for the layer name, which holds a zero byte: built from a plain C
  // string it would end after its first letter. Text, font, layer, linetype and block names are
  // all given bad bytes, since each reaches the output by its own tag.
  const Tags tags = tags_of(model_of({
      text(std::string("a\x01" "b\x7F\x81\t\n", 7), {}, 1, 0, 0, "fo\tnt").layer(1, std::string("l\x00y", 3)),
      compound({line({}, {1, 0, 0}).font("da\nshed", {1, 1})}).name("blo\rck"),
  }));
  for (const DxfTag& t : tags) {
    SCOPED_TRACE(t.second);
    for (char c : t.second) {
      // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with
      // 0x20 even when they are allowed.
      const unsigned char b = static_cast<unsigned char>(c);
      // Besides the ASCII controls, this rules out the five bytes that Windows-1252 leaves
      // undefined.
      EXPECT_TRUE(b >= 0x20 && b != 0x7F && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D);
    }
  }
  const std::vector<Tags> texts = entities_of(model_of({text(std::string("a\x01" "b\x7F\x81", 5), {}, 1)}));
  // Index 6 is the text value, after the type, layer, three coordinates and height. Each bad byte
  // becomes one question mark, so the five bytes stay five characters.
  EXPECT_EQ(texts[0][6], (DxfTag{1, "a?b??"}));
}

TEST(R12Name, KeepsTheR12CharacterSetAndLength) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // Letters are upper-cased, bytes outside letters, digits, $, - and _ become one underscore each,
  // and the result is cut to 31 characters. An empty name stays empty, which leaves the fallback
  // to the caller.
  const Case cases[] = {
      {"WALLS", "WALLS"},
      {"walls 2", "WALLS_2"},
      {"$a-b_c", "$A-B_C"},
      {"Ma\xDF" "e", "MA_E"},
      {"a.b/c:d", "A_B_C_D"},
      {std::string(40, 'x'), std::string(31, 'X')},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r12_name(c.name), c.expected);
  }
}

TEST(R12Names, SuffixesTakenNamesWithinThirtyOneCharacters) {
  // The names passed in count as taken from the start, which is why a later "0" comes out as 0_2.
  R12Names names({"0"});
  EXPECT_EQ(names.take("walls", "X"), "WALLS");
  // Names clash by their cleaned, upper-cased form, so walls, WALLS and Walls compete for one
  // name.
  EXPECT_EQ(names.take("WALLS", "X"), "WALLS_2");
  EXPECT_EQ(names.take("Walls", "X"), "WALLS_3");
  // WALLS_2 was already handed out as a suffixed name, so a genuine WALLS_2 gets a suffix of its
  // own.
  EXPECT_EQ(names.take("WALLS_2", "X"), "WALLS_2_2");
  EXPECT_EQ(names.take("0", "X"), "0_2");
  // The second argument is used when nothing is left of the name.
  EXPECT_EQ(names.take("", "LAYER_6"), "LAYER_6");
  EXPECT_EQ(names.take(std::string(40, 'L'), "X"), std::string(31, 'L'));
  // The 35 letters are cut to 31, which is taken, so the stem is shortened to 29 to make room for
  // the two characters of the suffix.
  EXPECT_EQ(names.take(std::string(35, 'L'), "X"), std::string(29, 'L') + "_2");
}

TEST(DxfLayerNames, MapsEveryLayerToADistinctValidName) {
  // The layer without a number maps to DXF layer 0, so a numbered layer that is itself called "0"
  // has to give way. The two names of 41 characters differ in their last one alone, and are
  // therefore equal once cut to 31. Layer 6 has no name and takes one from its number.
  const std::vector<Layer> layers = {
      {{false, 0, ""}, true},       {{true, -3, "neg"}, true},  {{true, 1, "walls"}, true},
      {{true, 2, "WALLS"}, true},   {{true, 3, "WALLS_2"}, true}, {{true, 4, std::string(40, 'L') + "1"}, true},
      {{true, 5, std::string(40, 'L') + "2"}, true}, {{true, 6, ""}, true}, {{true, 7, "0"}, true},
      {{true, 8, "\xC4" "rger"}, true},
  };
  const std::map<LayerKey, std::string> names = dxf_layer_names(layers);
  const std::vector<std::string> expected = {"0",       "NEG",     "WALLS",   "WALLS_2",
                                             "WALLS_2_2", std::string(31, 'L'), std::string(29, 'L') + "_2",
                                             "LAYER_6", "0_2",     "_RGER"};
  std::vector<std::string> got;
  // at() throws for a layer that is missing from the map, so a gap fails the test instead of
  // producing an empty name.
  for (const Layer& l : layers) got.push_back(names.at(l.key));
  EXPECT_EQ(got, expected);
}

TEST(WriteDxf, DefinesEveryLayerLinetypeAndStyleThatAnEntityUses) {
  // The failed item sits on a layer of its own, so that layer's absence from the table shows that
  // failed items add no definitions. The bare "dashed" takes a default pattern and the one with
  // {4, 1} has the same shape in another size, so both want the name DASHED.
  const Tags tags = tags_of(model_of({
      line({}, {1, 0, 0}).layer(2, "OFF").visible(false).font("onepointchain", {2, 1, 0, 1}),
      line({}, {1, 0, 0}).layer(1, "ON").visible(true).font("dashed"),
      line({}, {1, 0, 0}).layer(1, "ON").visible(true).font("dashed", {4, 1}),
      line({}, {1, 0, 0}).layer(1, "ON").visible(true).font("solid"),
      text("A", {}, 1, 0, 0, "ISO"),
      text("B", {}, 1, 0, 0, "ISO"),
      line({}, {1, 0, 0}).layer(9, "FAILED").failed(),
  }));
  // Group 73 counts the pattern's elements, 40 is its total length and each 49 is one element,
  // with gaps negative. For {2, 1, 0, 1} that is 4 elements of total length 4, written as 2, -1,
  // 0, -1.
  const std::vector<Tags> linetypes = {
      {{0, "LTYPE"}, {2, "CONTINUOUS"}, {70, "0"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0.0"}},
      {{0, "LTYPE"}, {2, "CENTER"}, {70, "0"}, {3, "onepointchain"}, {72, "65"}, {73, "4"}, {40, "4.0"},
       {49, "2.0"}, {49, "-1.0"}, {49, "0.0"}, {49, "-1.0"}},
      {{0, "LTYPE"}, {2, "DASHED"}, {70, "0"}, {3, "dashed"}, {72, "65"}, {73, "2"}, {40, "3.0"}, {49, "2.0"}, {49, "-1.0"}},
      {{0, "LTYPE"}, {2, "DASHED_2"}, {70, "0"}, {3, "dashed"}, {72, "65"}, {73, "2"}, {40, "5.0"}, {49, "4.0"}, {49, "-1.0"}},
  };
  EXPECT_EQ(table(tags, "LTYPE"), linetypes);
  // Layers follow their numbers, not the order of the items, so ON with number 1 precedes OFF with
  // number 2. A hidden layer is both frozen, by flag 1, and switched off, by a negative colour.
  const std::vector<Tags> layers = {
      {{0, "LAYER"}, {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}},
      {{0, "LAYER"}, {2, "ON"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}},
      {{0, "LAYER"}, {2, "OFF"}, {70, "1"}, {62, "-7"}, {6, "CONTINUOUS"}},
  };
  EXPECT_EQ(table(tags, "LAYER"), layers);
  std::vector<std::string> styles;
  for (const Tags& e : table(tags, "STYLE")) styles.push_back(e[1].second);
  EXPECT_EQ(styles, (std::vector<std::string>{"STANDARD", "ISO"}));
  // Each table head counts its entries.
  const Tags tables = section(tags, "TABLES");
  for (const auto& [name, count] : {std::pair<std::string, std::string>{"LTYPE", "4"}, {"LAYER", "3"}, {"STYLE", "2"}}) {
    const Tags head = {{0, "TABLE"}, {2, name}, {70, count}};
    // Looks for the three head tags as an unbroken run, so a right count in another table's head
    // does not satisfy it.
    EXPECT_NE(std::search(tables.begin(), tables.end(), head.begin(), head.end()), tables.end()) << name;
  }
}

TEST(WriteDxf, WritesEachCompoundAsABlockInsertedOnceAtTheOrigin) {
  // The inner compound has the same name as the outer one, and a failed line is added that must
  // leave no trace in the block. The last compound has neither members nor name.
  const Tags tags = tags_of(model_of({
      compound({line({0, 0, 0}, {1, 0, 0}).name("wx12wx13").layer(4, "DIM"),
                polyline({{0, 1, 0}, {1, 1, 0}, {1, 2, 0}}).name("wx12wx14").layer(4, "DIM").colour(3),
                compound({circle({0, 0, 0}, 1)}).name("wx12"),
                line({}, {}).failed()})
          .name("wx12").layer(4, "DIM").colour(3),
      compound({}),
  }));
  // Names are given from the outside in, so the outer compound keeps WX12, but blocks are written
  // from the inside out, so WX12_2 is defined before the INSERT that refers to it. The polyline's
  // three points give two lines, each repeating its layer and colour. The empty compound still
  // gets a block, under the fallback name COMPOUND.
  const std::vector<Tags> blocks = {
      {{0, "BLOCK"}, {8, "0"}, {2, "WX12_2"}, {70, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {3, "WX12_2"}},
      {{0, "CIRCLE"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {40, "1.0"}},
      {{0, "ENDBLK"}, {8, "0"}},
      {{0, "BLOCK"}, {8, "0"}, {2, "WX12"}, {70, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {3, "WX12"}},
      {{0, "LINE"}, {8, "DIM"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {11, "1.0"}, {21, "0.0"}, {31, "0.0"}},
      // A polyline in a block is written as its segments.
      {{0, "LINE"}, {8, "DIM"}, {62, "3"}, {10, "0.0"}, {20, "1.0"}, {30, "0.0"}, {11, "1.0"}, {21, "1.0"}, {31, "0.0"}},
      {{0, "LINE"}, {8, "DIM"}, {62, "3"}, {10, "1.0"}, {20, "1.0"}, {30, "0.0"}, {11, "1.0"}, {21, "2.0"}, {31, "0.0"}},
      {{0, "INSERT"}, {8, "0"}, {2, "WX12_2"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}},
      {{0, "ENDBLK"}, {8, "0"}},
      {{0, "BLOCK"}, {8, "0"}, {2, "COMPOUND"}, {70, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {3, "COMPOUND"}},
      {{0, "ENDBLK"}, {8, "0"}},
  };
  EXPECT_EQ(entries(section(tags, "BLOCKS")), blocks);
  // Layer and colour of a compound go on its INSERT, not on the BLOCK. Insertion is at the origin
  // because the members in the block keep their drawing coordinates.
  const std::vector<Tags> inserts = {
      {{0, "INSERT"}, {8, "DIM"}, {62, "3"}, {2, "WX12"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}},
      {{0, "INSERT"}, {8, "0"}, {2, "COMPOUND"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}},
  };
  EXPECT_EQ(entries(section(tags, "ENTITIES")), inserts);
}

TEST(DxfTextSink, WritesRightAlignedGroupCodesAndValuesOnTheirOwnLines) {
  std::ostringstream out;
  DxfTextSink sink(out);
  sink.text(0, "SECTION");
  sink.real(10, -0.0);
  sink.integer(62, -7);
  sink.text(999, "");
  sink.flush();
  // Codes are padded to three columns, negative zero loses its sign, and an empty value still
  // takes a line; without that line a reader would pair each later code with the wrong value.
  EXPECT_EQ(out.str(), "  0\nSECTION\n 10\n0.0\n 62\n-7\n999\n\n");
}

// The text sink checks a value's bytes eight at a time: every length up to
// past two words, with each byte that may not stand in a value at each
// place, and the bytes next to them that may, comes out as the tag list
// has it.
TEST(DxfTextSink, ReplacesEveryForbiddenByteWhereverItStandsInAValueOfAnyLength) {
  struct Byte {
    unsigned char value;
    char written;
  };
  const Byte bytes[] = {{0x00, '?'}, {0x09, '?'}, {0x0A, '?'}, {0x1F, '?'}, {0x7F, '?'}, {0x81, '?'},
                        {0x8D, '?'}, {0x8F, '?'}, {0x90, '?'}, {0x9D, '?'},  // may not stand in a value
                        {0x20, 0x20}, {0x7E, 0x7E}, {0x80, '\x80'},
                        {0x82, '\x82'}, {0x9E, '\x9E'}, {0xB0, '\xB0'}, {0xFF, '\xFF'}};
  // The lengths and places make 210 combinations, each tried with 17 bytes.
  for (std::size_t length = 1; length <= 20; ++length)
    for (std::size_t at = 0; at < length; ++at)
      for (const Byte& b : bytes) {
        std::string value(length, 'x');
        value[at] = static_cast<char>(b.value);
        // The expected text differs from the input at one place at most, so a replacement that
        // spills over to a neighbouring byte fails too.
        std::string expected = value;
        expected[at] = b.written;
        std::ostringstream out;
        DxfTextSink sink(out);
        sink.text(1, value);
        sink.flush();
        SCOPED_TRACE(std::to_string(length) + " bytes, " + std::to_string(b.value) + " at " + std::to_string(at));
        EXPECT_EQ(out.str(), "  1\n" + expected + "\n");
      }
}

// The file's entities are formatted in runs on several threads, the tag
// list's in one go: the same tags, handles included, where a run starts
// after a polyline's vertices and where the drawing ends with them (the
// OBJECTS take the handles after the last entity's).
TEST(WriteDxf, WritesTheSameTagsIntoAFileOnSeveralThreadsAsIntoATagList) {
  std::vector<std::pair<std::string, Model>> models = sample_models();
  models.emplace_back("polylines off the plane", model_of({
                                                      polyline({{0, 0, 0}, {1, 0, 1}, {2, 0, 0}}),
                                                      circle({}, 1),
                                                      polyline({{0, 0, 3}, {1, 0, 3}}),
                                                      compound({polyline({{0, 0, 0}, {1, 1, 1}})}).name("wx9"),
                                                      polyline({{0, 0, 0}, {1, 0, 1}}),
                                                  }));
  for (const auto& [name, model] : models) {
    for (const DxfVersion version : {DxfVersion::kR12, DxfVersion::kR2000}) {
      SCOPED_TRACE(name + (version == DxfVersion::kR2000 ? " in DXF 2000" : " in R12"));
      DrawingOptions options;
      options.dxf_version = version;
      options.writing = {3, 1};
      std::ostringstream warnings;
      DxfTagCollector collector;
      write_dxf(model, options, collector, warnings);
      std::string expected;
      for (const auto& [code, value] : collector.tags()) {
        const std::string digits = std::to_string(code);
        // The cap at 3 keeps the unsigned subtraction from wrapping for a code of four digits: 3 -
        // 3 gives no padding, whereas 3 - 4 would ask for an enormous string.
        expected += std::string(3 - std::min<std::size_t>(digits.size(), 3), ' ') + digits + "\n" + value + "\n";
      }
      std::ostringstream out;
      write_dxf(model, options, out, warnings);
      EXPECT_EQ(out.str(), expected);
    }
  }
}

TEST(StandardLinetypeName, NamesTheShapesCadProgramsKnow) {
  struct Case {
    const char* name;
    std::vector<double> pattern;
    std::string expected;
  };
  // Patterns alternate dash and gap, and a zero dash is a dot. A repeated cycle counts once, and
  // CENTER matches whichever of its two dashes comes first. An empty result means that no standard
  // name fits: two dashes and a dot, four different dashes, a gap of zero that leaves an unbroken
  // line, or no pattern at all.
  const Case cases[] = {
      {"Dash", {2, 1}, "DASHED"},
      {"DashSaidTwice", {2, 1, 2, 1}, "DASHED"},
      {"Dot", {0, 1}, "DOT"},
      {"DashAndDot", {2, 1, 0, 1}, "CENTER"},
      {"LongAndShortDash", {2, 1, 0.5, 1}, "CENTER"},
      {"ShortDashFirst", {0.5, 1, 2, 1}, "CENTER"},
      {"DashAndTwoDots", {2, 1, 0, 1, 0, 1}, "DIVIDE"},
      {"DotBetweenTwoDashes", {2, 1, 0, 1, 2, 1}, ""},
      {"TwoEqualDashesAndADot", {2, 1, 2, 0.5, 0, 1}, ""},
      {"ClosedGap", {2, 0}, ""},
      {"FourDifferentDashes", {5, 1, 4, 1, 3, 1, 2, 1}, ""},
      {"Solid", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(standard_linetype_name(c.pattern), c.expected);
  }
}

TEST(DxfLineweight, SnapsAWidthToTheNearestStandardWeight) {
  // Weights are hundredths of a millimetre. The width 0.22 goes to 20, as 25 is further off, and
  // 0.52 goes to 53 rather than 50. A width beyond the largest weight stops at 211.
  const std::pair<double, int> cases[] = {{0.6, 60}, {0.25, 25}, {0.22, 20}, {0.52, 53},
                                          {0.001, 0}, {3, 211}, {1.0, 100}, {0.095, 9}};
  for (const auto& [width, weight] : cases) {
    SCOPED_TRACE(width);
    EXPECT_EQ(dxf_lineweight(width), weight);
  }
}

// The counterpart of tags_of for DXF 2000, the version in which the tests below expect handles,
// owners and line weights.
Tags tags_of_2000(const Model& m) {
  DxfTagCollector collector;
  std::ostringstream warnings;
  DrawingOptions options;
  options.dxf_version = DxfVersion::kR2000;
  write_dxf(m, options, collector, warnings);
  return collector.tags();
}

// Handles name every object once, below $HANDSEED; owners name a handle
// there is, or 0 for the tables and the root dictionary.
// A drawing of nothing but circles takes exactly as many handles as the
// bound for its entities allows (fuzz finding: the tables' count was short).
TEST(WriteDxf2000, GivesEveryObjectAHandleAndAnOwnerThatExists) {
  const Model models[] = {
      model_of({line({}, {1, 0, 0}).layer(1, "A").width(0.6), polyline({{0, 0, 0}, {1, 0, 1}, {2, 0, 0}}),
                compound({polyline({{0, 0, 0}, {1, 1, 0}}), polyline({{0, 0, 0}, {1, 1, 1}})}).name("wx9"),
                text("T", {}, 2, 0, 5)}),
      model_of({circle({}, 1)}),
      model_of({}),
      model_of({compound({compound({circle({}, 1).layer(2, "B")})}).font("dashed")}),
  };
  for (const Model& m : models) {
  SCOPED_TRACE(m.items.size());
  const Tags tags = tags_of_2000(m);
  std::set<std::string> handles;
  std::vector<std::string> owners;
  std::string seed;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const auto& [code, value] = tags[i];
    // Group 105 is the handle of a DIMSTYLE entry; other objects have theirs in group 5.
    const bool handle = code == 5 || code == 105;
    // $HANDSEED also stores its value under group 5, so the tag before it has to be checked, or
    // the seed would be counted as an object's handle.
    if (handle && i > 0 && tags[i - 1] == DxfTag{9, "$HANDSEED"}) {
      seed = value;
    } else if (handle) {
      EXPECT_TRUE(handles.insert(value).second) << "handle " << value << " twice";
    }
    if (code == 330) owners.push_back(value);
  }
  // Without a seed the conversion below would throw on an empty string.
  ASSERT_FALSE(seed.empty());
  // Handles are hexadecimal and are compared as numbers; compared as text, A would come after 10.
  for (const std::string& h : handles) EXPECT_LT(std::stoull(h, nullptr, 16), std::stoull(seed, nullptr, 16)) << h;
  // Owners are checked after the whole list is read, because an object may name an owner whose
  // handle comes later.
  for (const std::string& o : owners) EXPECT_TRUE(o == "0" || handles.count(o)) << "owner " << o;
  }
}

TEST(WriteDxf2000, WritesLineWeightsLwpolylinesAndMillimetres) {
  const Tags tags = tags_of_2000(model_of({
      line({}, {1, 0, 0}).width(0.6),
      polyline({{0, 0, 2}, {1, 0, 2}}).width(0.22),
      polyline({{0, 0, 0}, {1, 0, 1}}),
      circle({}, 1),
  }));
  const Tags header = section(tags, "HEADER");
  for (const Tags& wanted : {Tags{{9, "$ACADVER"}, {1, "AC1015"}}, Tags{{9, "$INSUNITS"}, {70, "4"}},
                             Tags{{9, "$LWDISPLAY"}, {290, "1"}}}) {
    EXPECT_NE(std::search(header.begin(), header.end(), wanted.begin(), wanted.end()), header.end()) << wanted[0].second;
  }
  std::vector<std::string> types;
  std::vector<double> weights;
  for (const Tags& e : entries(section(tags, "ENTITIES"))) {
    types.push_back(e.front().second);
    for (const DxfTag& t : e)
      if (t.first == 370) weights.push_back(std::stod(t.second));
  }
  EXPECT_EQ(types, (std::vector<std::string>{"LINE", "LWPOLYLINE", "POLYLINE", "VERTEX", "VERTEX", "SEQEND", "CIRCLE"}));
  // The four weights belong to LINE, LWPOLYLINE, POLYLINE and CIRCLE; the VERTEX and SEQEND
  // entries carry none. The width 0.22 snaps to 20, and the two items without a width get 25.
  EXPECT_EQ(weights, (std::vector<double>{60, 20, 25, 25}))
      << "snapped; the items without a width as wide as the pictures draw them, not hairlines";
  const std::vector<Tags> all = entries(section(tags, "ENTITIES"));
  // A flat polyline is a single entity here: group 90 counts its points, 38 holds the shared z of
  // 2, and each point is a bare 10 and 20 pair. The one that leaves the plane still needs POLYLINE
  // with separate vertices.
  const Tags lwpolyline = {{100, "AcDbPolyline"}, {90, "2"}, {70, "0"}, {38, "2.0"}, {10, "0.0"}, {20, "0.0"},
                           {10, "1.0"}, {20, "0.0"}};
  // Compares the last eight tags alone, so handle, owner and other common tags in front do not
  // matter. This relies on the entity having at least that many tags.
  EXPECT_EQ(Tags(all[1].end() - static_cast<long>(lwpolyline.size()), all[1].end()), lwpolyline);
}

}  // namespace
}  // namespace mxd
