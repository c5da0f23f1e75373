/*
 * Feeds short texts to JsonValue::parse and checks either the exact error message or the values
 * read through the accessors. Broken syntax and a wrong question put to a well-formed value both
 * end in a JsonError. The table of refusals pins wording and offset together, so a change in where
 * the parser stops shows even if it still refuses.
 */
#include "convert/text/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace mxd {
namespace {

// What the reader takes is JSON and nothing more: a file that was damaged
// must not pass for one that says something else.
TEST(JsonReader, RefusesWhatIsNotJsonNamingTheOffset) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // Number errors name the start of the number, so "1." gives 0, while a bad escape is reported
  // once its letter is taken: in "\q" the q is at 2 and the offset is 3. "01" is a whole value 0
  // followed by text at 1. The 512 is spelled out, so a changed max_depth needs a changed message.
  const Case cases[] = {
      {"Empty", "", "JSON: unexpected end at offset 0"},
      {"PlusSign", "+1", "JSON: expected a value at offset 0"},
      {"LeadingPoint", "[.5]", "JSON: expected a value at offset 1"},
      {"TrailingPoint", "1.", "JSON: a number without digits after its point at offset 0"},
      {"LeadingZero", "01", "JSON: text after the value at offset 1"},
      {"NotANumber", "nan", "JSON: expected a value at offset 0"},
      {"Hexadecimal", "0x10", "JSON: text after the value at offset 1"},
      {"EmptyExponent", "1e", "JSON: a number without digits in its exponent at offset 0"},
      {"OutOfRange", "1e999", "JSON: a number out of range at offset 0"},
      {"BadEscape", "\"\\q\"", "JSON: bad escape at offset 3"},
      {"SignInAHexEscape", "\"\\u+123\"", "JSON: bad \\u escape at offset 3"},
      {"LoneHighSurrogate", "\"\\ud83d\"", "JSON: a lone surrogate in a \\u escape at offset 7"},
      {"LoneLowSurrogate", "\"\\ude00\"", "JSON: a lone surrogate in a \\u escape at offset 7"},
      {"ControlInAString", "\"a\nb\"", "JSON: control character in a string at offset 3"},
      {"UnclosedString", "\"abc", "JSON: unexpected end at offset 4"},
      {"TrailingComma", "[1,]", "JSON: expected a value at offset 3"},
      {"TwoValues", "{} {}", "JSON: text after the value at offset 3"},
      {"NestedTooDeep", std::string(JsonValue::max_depth + 1, '['), "JSON: containers nested too deep at offset 512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      JsonValue::parse(c.text);
      ADD_FAILURE() << "taken";
    } catch (const JsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(JsonReader, ReadsEscapesAsTheCharactersTheyStandFor) {
  // The raw string leaves the backslashes to the parser. The pair d83d, de00 joins to U+1F600,
  // which is the four bytes f0 9f 98 80 in UTF-8.
  const JsonValue v = JsonValue::parse(R"({"a": "\u00e9\ud83d\ude00\n\/", "n": -0.5e1, "t": [true, false, null]})");
  EXPECT_EQ(v["a"].string(), "\xc3\xa9\xf0\x9f\x98\x80\n/");
  EXPECT_EQ(v["n"].number(), -5.0);
  EXPECT_TRUE(v["t"][0].boolean());
  EXPECT_FALSE(v["t"][1].boolean());
  EXPECT_TRUE(v["t"][2].is_null());
  EXPECT_EQ(v.keys(), (std::vector<std::string>{"a", "n", "t"}));
  // Containers as deep as allowed are read.
  const std::string deep = std::string(JsonValue::max_depth, '[') + std::string(JsonValue::max_depth, ']');
  // The outermost array holds one element, the next array; only the innermost is empty.
  EXPECT_EQ(JsonValue::parse(deep).size(), 1u);
}

TEST(JsonReader, AnotherShapeThanAskedIsAnError) {
  const JsonValue v = JsonValue::parse(R"({"a": [1]})");
  EXPECT_THROW(v["a"].string(), JsonError);
  EXPECT_THROW(v["b"], JsonError);
  EXPECT_THROW(v["a"][1], JsonError);
  EXPECT_THROW(v.array(), JsonError);
}

}  // namespace
}  // namespace mxd
