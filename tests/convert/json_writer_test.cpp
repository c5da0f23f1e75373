/*
 * Builds small models with the helpers of model_builder.h, writes them with write_json into a
 * string and compares the text. One case compares a complete document, which fixes key order,
 * indentation and the final newline; the others look for a fragment in the output. For single
 * items, item_json cuts the item out of the document that json_of returns, so it depends on the
 * layout which the complete comparison pins.
 */
#include "convert/formats/json/json_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "model_builder.h"

namespace mxd {
namespace {

using namespace test;

std::string json_of(const Model& m) {
  std::ostringstream out;
  write_json(m, out);
  return out.str();
}

// The JSON of one item, as it stands in the items array.
std::string item_json(const Item& item) {
  const std::string all = json_of(model_of({item}));
  // Both ends are found by indentation: an item of the outer array opens on a line with four
  // spaces, a member of a compound with eight, so the first match is the item itself. The result
  // starts after the newline and stops at the item's closing brace. A change of the layout around
  // the array has to change these two anchors.
  const std::size_t begin = all.find("\n    {");
  const std::size_t end = all.find("\n  ],\n  \"messages\"");
  return all.substr(begin + 1, end - begin - 1);
}

TEST(WriteJson, WritesTheWholeModelInItsLayout) {
  // The whole numbers come out with a point, -2 as -2.0, so that coordinates read as real numbers,
  // while colour and layer number stay integers.
  Model m = model_of({line({0, 0, 0}, {1.5, -2, 0}).name("wx1").layer(3, "WALLS").visible(true).colour(1).font("solid")},
                     "drawing.mxd");
  // Each text ends in a real newline, which the raw string below expects as a backslash and an n.
  m.messages = {{"output", "Warning: expecting zero in z axis (wx3)\n"}, {"error", "No characters in text (wx4).\n"}};
  EXPECT_EQ(json_of(m), R"({
  "input": "drawing.mxd",
  "registration": {
    "library_name": "velder",
    "option": "WINMAX",
    "database_number": 141,
    "file_types": [7],
    "extensions": [],
    "file_filter": "WinMAX Files (*.mxd)|*.mxd",
    "format_name": "WinMAX",
    "translator_category": "APPLICATION"
  },
  "read": true,
  "items": [
    {
      "kind": "curve",
      "status": 0,
      "attributes": {
        "name": "wx1",
        "layer": {"number": 3, "name": "WALLS"},
        "visible": true,
        "colour": 1,
        "curve_font": {"name": "solid", "segments": []}
      },
      "curve": {"type": "line", "start": [0.0, 0.0, 0.0], "end": [1.5, -2.0, 0.0]}
    }
  ],
  "messages": [
    {"channel": "output", "text": "Warning: expecting zero in z axis (wx3)\n"},
    {"channel": "error", "text": "No characters in text (wx4).\n"}
  ]
}
)");
}

// The failed read still gives "items" and "messages" as empty arrays on one line, so a consumer
// finds the same keys as after a successful one.
TEST(WriteJson, AFailedReadKeepsTheRegistrationWithEmptyLists) {
  Model m = model_of({});
  m.read = false;
  m.registration.extensions = {"mxd", "MXD"};
  const std::string json = json_of(m);
  EXPECT_NE(json.find("\"extensions\": [\"mxd\", \"MXD\"],"), std::string::npos) << json;
  EXPECT_NE(json.find("\"read\": false,\n  \"items\": [],\n  \"messages\": []\n}"), std::string::npos) << json;
}

TEST(WriteJson, WritesEachKindOfItem) {
  struct Case {
    const char* name;
    Item item;
    std::string expected;
  };
  // Some expected texts begin at the item's opening brace, others further in, but they all run to
  // its closing brace, so an extra key after the geometry would fail. The arc's end angle is a
  // full turn plus 1 (6.283185307179586 + 1) and must stand as given, not be reduced. A failed
  // item keeps its attributes and status 1 with null for geometry, and a failed member leaves its
  // compound's status at 0.
  const Case cases[] = {
      {"Circle", circle({1, 2, 0}, 0.5),
       R"(    {
      "kind": "curve",
      "status": 0,
      "attributes": {},
      "curve": {"type": "circle", "centre": [1.0, 2.0, 0.0], "radius": 0.5}
    })"},
      {"Arc", arc({0, 0, 0}, 3, 5, 7.283185307179586),
       R"(      "curve": {"type": "arc", "centre": [0.0, 0.0, 0.0], "radius": 3.0, "start_angle": 5.0, "end_angle": 7.283185307179586}
    })"},
      {"Polyline", polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.25}}),
       R"(      "curve": {"type": "polyline", "points": [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.25]]}
    })"},
      {"Text", framed_text("AB", {1, 2, 0}, 2.5, {1, 0, 0}, {0, 1, 0}, 5, "ISO"),
       R"(      "kind": "text",
      "status": 0,
      "attributes": {},
      "text": {"string": "AB", "font": "ISO", "height": 2.5, "width": 5.0, "origin": [1.0, 2.0, 0.0], "x_axis": [1.0, 0.0, 0.0], "y_axis": [0.0, 1.0, 0.0]}
    })"},
      {"FailedCurve", line({0, 0, 0}, {1, 1, 0}).name("wx7").failed(),
       R"(      "kind": "curve",
      "status": 1,
      "attributes": {
        "name": "wx7"
      },
      "curve": null
    })"},
      {"FailedText", text("x", {0, 0, 0}, 1).failed(),
       R"(      "kind": "text",
      "status": 1,
      "attributes": {},
      "text": null
    })"},
      {"CompoundWithMembers", compound({line({0, 0, 0}, {1, 0, 0}).name("wx12wx13"), text("A", {0, 0, 0}, 1).failed()}).name("wx12"),
       R"(    {
      "kind": "compound",
      "status": 0,
      "class": "annDimension",
      "attributes": {
        "name": "wx12"
      },
      "members": [
        {
          "kind": "curve",
          "status": 0,
          "attributes": {
            "name": "wx12wx13"
          },
          "curve": {"type": "line", "start": [0.0, 0.0, 0.0], "end": [1.0, 0.0, 0.0]}
        },
        {
          "kind": "text",
          "status": 1,
          "attributes": {},
          "text": null
        }
      ]
    })"},
      {"EmptyCompound", compound({}),
       R"(      "class": "annDimension",
      "attributes": {},
      "members": []
    })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json = item_json(c.item);
    EXPECT_NE(json.find(c.expected), std::string::npos) << json;
  }
}

TEST(WriteJson, WritesOnlyTheAttributesPresentInOrder) {
  struct Case {
    const char* name;
    Item item;
    std::string expected;
  };
  // The first item sets its attributes in the reverse of the expected order, so the order has to
  // come from the writer. An absent key and null differ: a colour set to {} is written as null,
  // while a colour that was not set has no key. A layer with an empty name still shows both its
  // fields.
  const Case cases[] = {
      {"AllKeys", line({0, 0, 0}, {1, 0, 0}).width(0.6).font("onepointchain", {2, 1, 0, 1}).colour(0).visible(false).layer(7, "Layer_7").name("wx5"),
       R"(      "attributes": {
        "name": "wx5",
        "layer": {"number": 7, "name": "Layer_7"},
        "visible": false,
        "colour": 0,
        "curve_font": {"name": "onepointchain", "segments": [2.0, 1.0, 0.0, 1.0]},
        "line_width": 0.6
      },)"},
      {"DefaultColourAndFontAreNull", line({0, 0, 0}, {1, 0, 0}).colour({}).default_font(),
       R"(      "attributes": {
        "colour": null,
        "curve_font": null
      },)"},
      {"NegativeLayerNumberAndVisibleOnly", line({0, 0, 0}, {1, 0, 0}).layer(-56, "").visible(true),
       R"(      "attributes": {
        "layer": {"number": -56, "name": ""},
        "visible": true
      },)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json = item_json(c.item);
    EXPECT_NE(json.find(c.expected), std::string::npos) << json;
  }
}

TEST(WriteJson, WritesNonFiniteNumbersAsStrings) {
  const double inf = std::numeric_limits<double>::infinity();
  // JSON has no notation for NaN or the infinities, hence the strings. The finite extremes stay
  // numbers: the radius keeps the sign of -0.0, and 5e-324, the smallest positive double, must not
  // turn into 0.
  const Item item = arc({std::numeric_limits<double>::quiet_NaN(), inf, -inf}, -0.0, 1e300, 5e-324).width(inf);
  const std::string json = item_json(item);
  EXPECT_NE(json.find(R"("centre": ["NaN", "Infinity", "-Infinity"], "radius": -0.0, "start_angle": 1e+300, "end_angle": 5e-324)"),
            std::string::npos) << json;
  EXPECT_NE(json.find(R"("line_width": "Infinity")"), std::string::npos) << json;
}

TEST(WriteJson, WritesWindows1252TextsAsUtf8) {
  // The literals are split after some escapes because \x takes every hex digit that follows:
  // "\xDFe" would be one escape. Byte 80 is the telling one, since Windows-1252 has the euro sign
  // there and Latin-1 a control character; a plain widening of bytes to code points would pass the
  // others and fail on it.
  Model m = model_of({text("45\xB0", {0, 0, 0}, 1, 0, 0, "Stra\xDF" "e").name("\xD8" "10").layer(1, "Ma\xDF" "e \x80")},
                     "Zeichnung \xE4.mxd");
  m.messages = {{"error", "Invalid font \"\xE9\" (wx4).\n"}};
  const std::string json = json_of(m);
  // The bytes of these literals are UTF-8 only if the compiler's execution character set is. The
  // quotes around the font name must also arrive escaped.
  for (const char* expected : {"\"input\": \"Zeichnung \u00E4.mxd\"", "\"name\": \"\u00D8" "10\"",
                               "\"name\": \"Ma\u00DF" "e \u20AC\"", "\"string\": \"45\u00B0\"",
                               "\"font\": \"Stra\u00DF" "e\"", "\"text\": \"Invalid font \\\"\u00E9\\\" (wx4).\\n\""}) {
    SCOPED_TRACE(expected);
    EXPECT_NE(json.find(expected), std::string::npos) << json;
  }
}

}  // namespace
}  // namespace mxd
