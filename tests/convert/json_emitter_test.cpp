/*
 * Checks the text JsonEmitter writes, mostly byte for byte. Each test hands emitted a callback
 * that drives an emitter, and gets back what reached the stream. The expected texts fix where
 * commas, line breaks and indentation go, how numbers are spelled and which encoding a text is
 * read in. Output too long to spell out is parsed again and measured line by line, or compared
 * with a string built alongside it.
 */
#include "convert/text/json_emitter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "json_value.h"

namespace mxd {
namespace {

using mxdtest::Json;
// Calling begin_object or begin_array without an argument gives this same layout, as the expected
// texts below show.
constexpr JsonLayout lines = JsonLayout::kLines;
constexpr JsonLayout one_line = JsonLayout::kOneLine;

// The text is taken while the emitter still exists, so whatever it holds back must be in the
// stream once finish() returns, not only after its destructor. The line end that closes the
// expected texts is written even after a lone value.
std::string emitted(const std::function<void(JsonEmitter&)>& write, std::size_t indent_bytes = 2) {
  std::ostringstream out;
  JsonEmitter json(out, indent_bytes);
  write(json);
  json.finish();
  return out.str();
}

TEST(JsonEmitter, PlacesCommasAndLineBreaksByEachContainersLayout) {
  struct Case {
    const char* name;
    std::function<void(JsonEmitter&)> write;
    const char* expected;
  };
  const Case cases[] = {
      {"ALoneValue", [](JsonEmitter& j) { j.integer(7); }, "7\n"},
      {"EmptyContainersInEitherLayout",
       [](JsonEmitter& j) {
         // An empty container closes on the line it was opened on, even when lines were asked for:
         // a break is due only once there is something inside.
         j.begin_object(lines);
         j.key("a");
         j.begin_array(lines);
         j.end_array();
         j.key("b");
         j.begin_object(one_line);
         j.end_object();
         j.end_object();
       },
       "{\n  \"a\": [],\n  \"b\": {}\n}\n"},
      {"OneLineInsideLines",
       [](JsonEmitter& j) {
         j.begin_object();
         j.key("a");
         j.begin_array(one_line);
         j.integer(1);
         j.integer(2);
         j.end_array();
         j.key("b");
         j.begin_object(one_line);
         j.key("c");
         j.boolean(true);
         j.key("d");
         j.null();
         j.end_object();
         j.end_object();
       },
       "{\n  \"a\": [1, 2],\n  \"b\": {\"c\": true, \"d\": null}\n}\n"},
      {"LinesAskedForInsideOneLineStayOnTheLine",
       [](JsonEmitter& j) {
         // A container on one line holds everything within it on that line, so the two layouts
         // asked for as lines have no effect here.
         j.begin_array(one_line);
         j.begin_object(lines);
         j.key("a");
         j.begin_array(lines);
         j.integer(1);
         j.integer(2);
         j.end_array();
         j.end_object();
         j.integer(3);
         j.end_array();
       },
       "[{\"a\": [1, 2]}, 3]\n"},
      {"LinesInsideLinesIndentALevelEach",
       [](JsonEmitter& j) {
         j.begin_array();
         j.begin_object();
         j.key("a");
         j.integer(1);
         j.key("b");
         j.begin_array();
         j.boolean(false);
         j.end_array();
         j.end_object();
         j.begin_object();
         j.end_object();
         j.end_array();
       },
       "[\n  {\n    \"a\": 1,\n    \"b\": [\n      false\n    ]\n  },\n  {}\n]\n"},
      {"BackOnLinesOfTheirOwnAfterAContainerOnOneLine",
       [](JsonEmitter& j) {
         // Two one-line containers are nested, so closing the inner one must not bring the line
         // breaks back: that has to wait for the outer one. The 3 after both is on a line of its
         // own again.
         j.begin_array();
         j.begin_array(one_line);
         j.integer(1);
         j.begin_array(one_line);
         j.end_array();
         j.end_array();
         j.integer(3);
         j.begin_object(one_line);
         j.end_object();
         j.word("w");
         j.end_array();
       },
       "[\n  [1, []],\n  3,\n  {},\n  \"w\"\n]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(emitted(c.write), c.expected);
  }
}

TEST(JsonEmitter, IndentsByTheWidthItIsGiven) {
  const std::string json = emitted(
      [](JsonEmitter& j) {
        j.begin_object();
        j.key("a");
        j.begin_object();
        j.key("b");
        j.integer(1);
        j.end_object();
        j.end_object();
      },
      4);
  // The width counts per level: "a" has 4 spaces and "b" 8, and each closing brace goes back to
  // the level of the line that opened it.
  EXPECT_EQ(json, "{\n    \"a\": {\n        \"b\": 1\n    }\n}\n");
}

TEST(JsonEmitter, NumbersKeepTheirValueAndNonFiniteOnesBecomeStrings) {
  const std::string json = emitted([](JsonEmitter& j) {
    j.begin_array(one_line);
    j.integer(0);
    j.integer(9);
    j.integer(10);
    j.integer(-1);
    // The two limits need a signed and an unsigned path: the largest unsigned value does not fit
    // std::int64_t, and the smallest signed one has no positive counterpart there.
    j.integer(std::numeric_limits<std::int64_t>::min());
    j.integer(std::numeric_limits<std::uint64_t>::max());
    // The char types must come out as numbers, not as the characters they would be when put into a
    // stream.
    j.integer(static_cast<unsigned char>(200));
    j.integer(static_cast<signed char>(-3));
    // A whole real keeps its ".0", which tells it from an integer in the text.
    j.real(2.0);
    j.real(-0.25);
    j.real(std::numeric_limits<double>::quiet_NaN());
    j.real(std::numeric_limits<double>::infinity());
    j.real(-std::numeric_limits<double>::infinity());
    j.end_array();
  });
  EXPECT_EQ(json,
            "[0, 9, 10, -1, -9223372036854775808, 18446744073709551615, 200, -3, "
            "2.0, -0.25, \"NaN\", \"Infinity\", \"-Infinity\"]\n");
}

// The escaping is encoding.h's; what is checked is which of its readings each text gets.
TEST(JsonEmitter, EachKindOfTextIsReadInItsOwnEncoding) {
  const std::string json = emitted([](JsonEmitter& j) {
    j.begin_array(one_line);
    j.string("\x80\xE9\"");  // Windows-1252
    j.string_utf8("\xE2\x82\xAC\xC3\xA9\x01");
    j.file_name("\xE9.mxd");  // not UTF-8, so Windows-1252
    j.file_name("\xC3\xA9.mxd");
    j.word(std::string(70, 'w'));  // longer than the room a word takes
    j.end_array();
  });
  EXPECT_EQ(json, "[\"\u20AC\u00E9\\\"\", \"\u20AC\u00E9\\u0001\", \"\u00E9.mxd\", \"\u00E9.mxd\", \"" +
                      std::string(70, 'w') + "\"]\n");
}

// Lines deeper than the emitter writes in one piece, and a key longer than
// the room it keeps for one, go the long way with the same layout.
TEST(JsonEmitter, DeepNestingKeepsItsLayout) {
  constexpr int num_levels = 24;
  const std::string long_key(100, 'k');
  const std::string text = emitted([&](JsonEmitter& j) {
    for (int level = 0; level < num_levels; ++level) {
      j.begin_object();
      j.key("level");
      j.integer(level);
      j.key("point");
      j.begin_array(one_line);
      j.real(0.5);
      j.real(level);
      j.end_array();
      // Each pass ends on a key whose value is still to come: the next pass's object or, after the
      // last, the null below. The "after" keys are then written on the way out, from the innermost
      // object to the outermost.
      j.key(level == num_levels - 1 ? std::string_view(long_key) : std::string_view("inner"));
    }
    j.null();
    for (int level = num_levels - 1; level >= 0; --level) {
      j.key("after");
      j.integer(level);
      j.end_object();
    }
  });

  const Json json = Json::parse(text);
  const Json* at = &json;
  for (int level = 0; level < num_levels; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ((*at)["level"].number(), level);
    EXPECT_EQ((*at)["point"].numbers(), (std::vector<double>{0.5, static_cast<double>(level)}));
    EXPECT_EQ((*at)["after"].number(), level);
    // keys() is compared as a list, so the order of the keys counts as well as their presence.
    EXPECT_EQ((*at).keys(), (std::vector<std::string>{"level", "point",
                                                      level == num_levels - 1 ? long_key : "inner", "after"}));
    at = &(*at)[level == num_levels - 1 ? long_key : "inner"];
  }
  EXPECT_TRUE(at->is_null());

  // Each line indented two spaces for each container open at its start, a
  // closing bracket one level less.
  std::istringstream in(text);
  int depth = 0;
  int line_number = 0;
  for (std::string line; std::getline(in, line); ++line_number) {
    SCOPED_TRACE(line_number);
    const std::size_t spaces = line.find_first_not_of(' ');
    ASSERT_NE(spaces, std::string::npos);
    // Only '}' is looked for, since the arrays here are on one line and no line begins with ']'.
    // With two containers open, a key has 4 spaces and a closing brace 2.
    const bool closes = line[spaces] == '}';
    EXPECT_EQ(spaces, static_cast<std::size_t>(2 * (depth - (closes ? 1 : 0))));
    // Counting brackets without regard to strings works because no key in this text contains one.
    // A "point" line opens and closes its array and leaves the depth unchanged.
    for (char c : line) depth += c == '{' || c == '[' ? 1 : c == '}' || c == ']' ? -1 : 0;
  }
  EXPECT_EQ(depth, 0);
  // The first brace has its own line; then each level adds five: level, point, the inner key,
  // after and the closing brace. An inner object opens on its key's line, so 24 levels give 121
  // lines.
  EXPECT_EQ(line_number, 1 + 5 * num_levels);
}

// Some 350,000 bytes are written. Numbers of one to five digits, with a string at every seventh
// place, make the pieces differ in length, so a piece lost or doubled where a block ends would
// show in the comparison.
TEST(JsonEmitter, OutputLongerThanABlockArrivesWhole) {
  std::string expected = "[";
  const std::string json = emitted([&](JsonEmitter& j) {
    j.begin_array(one_line);
    for (int i = 0; i < 50000; ++i) {
      // The expected text grows inside the callback and is complete once emitted returns, so it
      // must not be read before that call.
      if (i > 0) expected += ", ";
      if (i % 7 == 0) {
        j.string("seven");
        expected += "\"seven\"";
      } else {
        j.integer(i);
        expected += std::to_string(i);
      }
    }
    j.end_array();
  });
  EXPECT_EQ(json, expected + "]\n");
}

}  // namespace
}  // namespace mxd
