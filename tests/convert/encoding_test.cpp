#include "convert/text/encoding.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "convert/text/block_writer.h"
#include "convert/text/numbers.h"

namespace mxd {
namespace {

// Decodes one UTF-8 sequence at the front of `s`, or returns -1 when it is
// not well-formed (overlong forms included).
long decode_utf8(const std::string& s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80) {
    const long c = (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    return c >= 0x80 ? c : -1;
  }
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    const long c = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return c >= 0x800 ? c : -1;
  }
  return -1;
}

TEST(Cp1252, EveryByteBecomesOneWellFormedDistinctCodePoint) {
  std::set<long> seen;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string utf8 = utf8_from_cp1252(std::string(1, static_cast<char>(byte)));
    const long c = decode_utf8(utf8);
    ASSERT_NE(c, -1);
    EXPECT_EQ(c, static_cast<long>(code_point_of_cp1252(static_cast<unsigned char>(byte))));
    EXPECT_TRUE(seen.insert(c).second) << "two bytes give U+" << std::hex << c;
  }
}

TEST(Cp1252, BytesMapToTheirCharacters) {
  struct Case {
    unsigned char byte;
    char32_t expected;
  };
  const Case cases[] = {
      {'A', U'A'},       {0x80, U'\u20AC'}, {0x8A, U'\u0160'}, {0x96, U'\u2013'}, {0x9F, U'\u0178'},
      {0xA0, U'\u00A0'}, {0xB0, U'\u00B0'}, {0xB1, U'\u00B1'}, {0xD8, U'\u00D8'}, {0xF8, U'\u00F8'},
      {0xFF, U'\u00FF'},
      // The five undefined bytes keep their value as C1 controls.
      {0x81, U'\u0081'}, {0x8D, U'\u008D'}, {0x8F, U'\u008F'}, {0x90, U'\u0090'}, {0x9D, U'\u009D'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(code_point_of_cp1252(c.byte), c.expected);
  }
  EXPECT_EQ(utf8_from_cp1252("45\xB0 \xD8" "10 \x80"), "45\u00B0 \u00D8" "10 \u20AC");
}

TEST(JsonString, EscapesWhatJsonRequiresAndEveryControl) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"Plain", "wx12", "\"wx12\""},
      {"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"ShortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"OtherControls", std::string("\x00\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
      {"UndefinedByteIsAnEscapedC1Control", "\x81", "\"\\u0081\""},
      {"Cp1252AsUtf8", "45\xB0 \xD8" "10", "\"45\u00B0 \u00D8" "10\""},
      {"SlashStays", "a/b", "\"a/b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    append_json_string(out, c.input);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(XmlEscaped, EscapesMarkupAndReplacesEveryControl) {
  EXPECT_EQ(xml_escaped("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
  EXPECT_EQ(xml_escaped("45\xB0"), "45\u00B0");
  EXPECT_EQ(xml_escaped(std::string("\x00\t\n\r\x1F\x7F\x81", 7)),
            "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
}

// A name from a current system is UTF-8 and must reach every output as it
// is; only a name that cannot be UTF-8 is an old Windows one.
TEST(FileName, KeepsUtf8AndReadsAnythingElseAsCp1252) {
  struct Case {
    const char* name;
    std::string file_name;
    std::string expected;
  };
  const Case cases[] = {
      {"Ascii", "plate.mxd", "plate.mxd"},
      {"Utf8", "Zeichnungen/Fl\u00E4che \u20AC \u6A21\U0001F529.mxd", "Zeichnungen/Fl\u00E4che \u20AC \u6A21\U0001F529.mxd"},
      {"ReplacementCharacterItself", "a\uFFFD.mxd", "a\uFFFD.mxd"},
      {"Cp1252", "Fl\xE4" "che \x80.mxd", "Fl\u00E4" "che \u20AC.mxd"},
      {"CutSequence", "a\xE2\x82", "a\u00E2\u201A"},
      {"Overlong", "\xC0\xAF", "\u00C0\u00AF"},
      {"Surrogate", "\xED\xA0\x80", "\u00ED\u00A0\u20AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_from_file_name(c.file_name), c.expected);
  }
}

TEST(FileName, IsEscapedForJsonAndXmlAsUtf8) {
  std::string json;
  append_json_file_name(json, "a\"b\n\u20AC\\\x01.mxd");
  EXPECT_EQ(json, "\"a\\\"b\\n\u20AC\\\\\\u0001.mxd\"");
  json.clear();
  append_json_file_name(json, "\xE4.mxd");
  EXPECT_EQ(json, "\"\u00E4.mxd\"");

  std::ostringstream xml;
  {
    BlockWriter out(xml);
    append_xml_escaped_utf8(out, "<\u00E4&\U0001F529>\t");
  }
  EXPECT_EQ(xml.str(), "&lt;\u00E4&amp;\U0001F529&gt;\uFFFD");
}

TEST(Hex, EveryByteGoesAndComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(hex_text("M\xfc" "ller"), "4dfc6c6c6572");
  EXPECT_EQ(bytes_of_hex(hex_text(all)), all);
  EXPECT_EQ(bytes_of_hex("4DFC"), std::string("M\xfc"));
  EXPECT_EQ(bytes_of_hex(""), std::string());
  for (const char* bad : {"4", "4g", "4d ", "+1", "0x"}) EXPECT_EQ(bytes_of_hex(bad), std::nullopt) << bad;
}

TEST(FormatReal, GivesTheShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.0, "0.0"},     {-0.0, "-0.0"},  {2.0, "2.0"},   {-7.0, "-7.0"}, {0.6, "0.6"},
      {0.1 + 0.2, "0.30000000000000004"}, {1e21, "1e+21"}, {1e-7, "1e-07"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(format_real(c.value), c.expected);
  }
  for (double v : {1.0 / 3, 2.0 / 3 * 1e-300, 6.283185307179586, 5e-324, 123456789.125}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(std::strtod(format_real(v).c_str(), nullptr), v);
  }
}

// The fast path for short decimals must write exactly what std::to_chars
// writes: every integer and decimal of up to four places around the places
// where fixed and scientific swap, the edges of the fast range, and random
// doubles that mostly take the general path.
TEST(ShortestReal, WritesWhatToCharsWritesForEveryValue) {
  std::vector<double> values;
  for (double scale : {1.0, 0.1, 0.01, 0.001, 0.0001, 0.5, 0.25, 0.125, 1e-5})
    for (long long i = -3000; i <= 3000; ++i) values.push_back(static_cast<double>(i) * scale);
  for (double p = 1; p < 1e16; p *= 10)
    for (double f : {1.0, 1.5, 2.0, 9.999, 10.0, 12.345, 99.0, 100.5})
      for (double sign : {1.0, -1.0}) {
        values.push_back(sign * p * f);
        values.push_back(sign * p * f + 0.001);
        values.push_back(sign / (p * f));
        values.push_back(std::nextafter(sign * p * f, 0.0));
      }
  for (double v : {1e12, std::nextafter(1e12, 0.0), 999999999999.999, 0.001, 0.0009999, 1e-3 + 1e-19, 0.3, 0.1 + 0.2,
                   5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.0, -0.0})
    values.push_back(v);
  std::mt19937_64 random(42);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 2000000000000) - 1000000000000) /
                     std::pow(10.0, static_cast<double>(random() % 6)));
  }
  int num_wrong = 0;
  for (double v : values) {
    char expected[32], written[32];
    const std::string_view want(expected, static_cast<std::size_t>(std::to_chars(expected, expected + 32, v).ptr - expected));
    const std::string_view got(written, static_cast<std::size_t>(shortest_real_to(written, v)));
    if (got != want && ++num_wrong <= 10) ADD_FAILURE() << std::hexfloat << v << ": " << got << " instead of " << want;
  }
  EXPECT_EQ(num_wrong, 0);
}

// Every binary exponent, each with the significands at its edges (the
// power of two has a nearer neighbour below) and random ones, so that every
// power of ten the faster search keeps is used and the ends of its range are
// crossed; then the values a writer computes (points on circles, angles in
// degrees), which have all their digits. format_real_to adds ".0" to an
// integer text only.
TEST(ShortestReal, WritesWhatToCharsWritesInEveryBinade) {
  std::vector<double> values;
  std::mt19937_64 random(7);
  const std::uint64_t significand_mask = (std::uint64_t{1} << 52) - 1;
  for (std::uint64_t exponent = 0; exponent < 2047; ++exponent) {
    std::vector<std::uint64_t> significands = {0, 1, 2, 3, significand_mask, significand_mask - 1};
    for (int i = 0; i < 60; ++i) significands.push_back(random() & significand_mask);
    for (std::uint64_t s : significands)
      for (std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{1} << 63}) {
        const std::uint64_t bits = sign | exponent << 52 | s;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
      }
  }
  for (int i = 0; i < 100000; ++i) {
    const double angle = static_cast<double>(random() % 100000) / 1000.0;
    const double radius = static_cast<double>(random() % 200000) / 8.0;
    values.push_back(radius * std::cos(angle) + 1234.5);
    values.push_back(angle * 57.29577951308232);
    values.push_back(radius * std::sin(angle) * 1e-20);
  }
  int num_wrong = 0;
  for (double v : values) {
    char expected[40], written[40], real[40];
    char* end = std::to_chars(expected, expected + 32, v).ptr;
    const std::string_view want(expected, static_cast<std::size_t>(end - expected));
    const std::string_view got(written, static_cast<std::size_t>(shortest_real_to(written, v)));
    if (want.find_first_of(".e") == std::string_view::npos) end = std::copy_n(".0", 2, end);
    const std::string_view want_real(expected, static_cast<std::size_t>(end - expected));
    const std::string_view got_real(real, static_cast<std::size_t>(format_real_to(real, v)));
    if ((got != want || got_real != want_real) && ++num_wrong <= 10)
      ADD_FAILURE() << std::hexfloat << v << ": " << got << " and " << got_real << " instead of " << want_real;
  }
  EXPECT_EQ(num_wrong, 0);
}

// The kept texts of searched numbers must give back what the search gives,
// whether a number is met again at once, after others took its slot, or
// never: values repeated near and far among many that share slots, with
// short decimals, zeros and the words among them.
TEST(ScriptNumbers, WritesWhatScriptNumberToWritesWhenNumbersRepeat) {
  std::vector<double> pool = {0.0, -0.0, 1.5, -2.25, 1e300, 5e-324, -2.2250738585072014e-308, 1.7976931348623157e308,
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  std::mt19937_64 random(11);
  for (int i = 0; i < 3000; ++i) pool.push_back(static_cast<double>(random() % 1000000) / 7.0 - 50000.0);
  ScriptNumbers numbers;
  int num_wrong = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t r = random();
    // Mostly one of the last few values taken, else any of the pool.
    const std::size_t at = r % 4 != 0 ? static_cast<std::size_t>(i % 3000 + (r >> 8) % 4) % pool.size()
                                      : static_cast<std::size_t>(r >> 8) % pool.size();
    const double v = pool[at];
    char expected[40], written[40];
    const std::string_view want(expected, static_cast<std::size_t>(script_number_to(expected, v)));
    const std::string_view got(written, static_cast<std::size_t>(numbers.to(written, v)));
    if (got != want && ++num_wrong <= 10) ADD_FAILURE() << std::hexfloat << v << ": " << got << " instead of " << want;
  }
  EXPECT_EQ(num_wrong, 0);
}

TEST(RoundedReal, RoundsToItsPlacesInTheShortestFormWithoutNegativeZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0, 3, "0"},          {-0.0, 3, "0"},          {-0.0004, 3, "0"},        {12.5, 3, "12.5"},
      {3, 3, "3"},          {-0.001, 3, "-0.001"},   {210 * 72 / 25.4, 3, "595.276"}, {210 * 72 / 25.4, 6, "595.275591"},
      {0.1 + 0.2, 3, "0.3"}, {1e-7, 6, "0"},          {-2.0004, 3, "-2"},        {99.9996, 3, "100"},
      {7.25, 0, "7"},       {1e20, 3, "1e+20"},      {0.000001, 9, "0.000001"}, {-1234567.891, 2, "-1234567.89"},
  };
  for (const Case& c : cases) {
    char out[real_text_bytes];
    EXPECT_EQ(std::string_view(out, static_cast<std::size_t>(rounded_real_to(out, c.value, c.decimals))), c.text)
        << c.value << " to " << c.decimals;
  }
}

TEST(FormatCoordinate, WritesNegativeZeroAsZero) {
  char out[32];
  EXPECT_EQ(std::string_view(out, static_cast<std::size_t>(format_coordinate_to(out, -0.0))), "0.0");
  EXPECT_EQ(std::string_view(out, static_cast<std::size_t>(format_coordinate_to(out, -1.5))), "-1.5");
}

}  // namespace
}  // namespace mxd
