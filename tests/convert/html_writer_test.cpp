/*
 * Checks the HTML page of a drawing by reading it back. Tests build a small Model, have write_html
 * put out the page, cut the JSON out of its data script and compare the parsed values with the
 * model, with prepare_drawing's result or with literals. An item in that JSON is an array read by
 * position, and its attributes, layer, font and style are reached through indices into tables
 * beside it. The string encoders are tested on their own first, because a later test takes
 * append_script_string as the reference for the whole page's names and texts.
 */
#include "convert/formats/html/html_writer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model_builder.h"
#include "json_value.h"
#include "sample_models.h"
#include "convert/drawing/drawing.h"

namespace mxd {
namespace {

using mxdtest::Json;
using namespace test;

// Both streams of one write_html call are kept, so that a test can compare the warnings with the
// list the page itself carries.
struct Page {
  std::string html;
  std::string warnings;
};

// Uses the overload without options. Tests about the choice of layers pass DrawingOptions to
// write_html themselves.
Page page_of(const Model& m) {
  std::ostringstream out, warnings;
  write_html(m, out, warnings);
  return {out.str(), warnings.str()};
}

// The search goes on one byte after the last hit, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The drawing's data: the text of the one JSON script element.
Json data_of(const std::string& html) {
  // The whole tag is searched for, so a change of attribute order or spacing in the writer has to
  // be made here too.
  const std::string open = "<script type=\"application/json\" id=\"drawing-data\">";
  const std::size_t start = html.find(open);
  EXPECT_NE(start, std::string::npos);
  // The first end tag after the data ends it. That holds because the writer escapes '<' inside
  // strings; a raw "</script>" in a name would cut the JSON short and the parse would fail.
  const std::size_t end = html.find("</script>", start);
  return Json::parse(std::string_view(html).substr(start + open.size(), end - start - open.size()));
}

// Gives the first item with that name, or null when there is none; items without a name are passed
// over. The pointer goes into data, so the caller has to keep the parsed Json in a variable for as
// long as it uses the result.
const Json* item_named(const Json& data, const std::string& name) {
  for (const Json& item : data["items"].array())
    if (!item[1].is_null() && item[1].string() == name) return &item;
  return nullptr;
}

TEST(ScriptString, EscapesWhatCouldEndOrChangeTheScript) {
  struct Case {
    const char* name;
    std::string cp1252;
    std::string expected;
  };
  // The Controls input is given its length, and its zero byte is added separately, because a
  // std::string made from a plain literal ends at the first zero. In the Windows-1252 case 0x80
  // turns into the euro sign's 20ac, while 0x81, which has no sign there, keeps its own number.
  const Case cases[] = {
      {"ScriptEnd", "</script>", R"("\u003c/script\u003e")"},
      {"UpperCaseScriptEnd", "</SCRIPT >", R"("\u003c/SCRIPT \u003e")"},
      {"CommentOpen", "<!--", R"("\u003c!--")"},
      {"QuoteBackslashAmpersandApostrophe", "\"\\&'", R"("\"\\\u0026\u0027")"},
      {"Controls", std::string("a\x01\n\t\x7F", 5) + std::string(1, '\0'), R"("a\u0001\u000a\u0009\u007f\u0000")"},
      {"Windows1252Signs", "\xD8\xB0\xB1\x80\x81", R"("\u00d8\u00b0\u00b1\u20ac\u0081")"},
      {"PlainAsciiUntouched", "wx12_Hole_3 = 5.5 mm", R"("wx12_Hole_3 = 5.5 mm")"},
      {"Empty", "", R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The encoder appends to out and writes the surrounding quotes itself, so even the empty
    // string gives two characters.
    std::string out;
    append_script_string(out, c.cp1252);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ScriptString, Utf8LineSeparatorsAndFaultySequencesBecomeEscapes) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string expected;
  };
  // Some literals are split because a \x escape takes in every hex digit that follows: without the
  // split, the b after \xA8 would become part of the number.
  const Case cases[] = {
      {"LineAndParagraphSeparators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", R"("a\u2028b\u2029")"},
      {"TwoByteSign", "\xC3\x98" "10", R"("\u00d810")"},
      {"BeyondTheBasicPlane", "\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
      {"LoneContinuationByte", "\x80x", R"("\ufffdx")"},
      {"CutSequence", "\xE2\x80", R"("\ufffd")"},
      {"OverlongSlash", "\xC0\xAF", R"("\ufffd")"},
      {"Surrogate", "\xED\xA0\x80", R"("\ufffd")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    append_script_string_utf8(out, c.utf8);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(WriteHtml, PageIsOneAsciiDocumentWhoseDataStaysInItsScript) {
  Model m = rich_model();
  // The hostile strings go in by four ways: an item's name, a layer's name, a text's characters
  // and a message. Each has to be escaped wherever it is written.
  m.items.push_back(line({0, 0, 0}, {1, 0, 0}).name("</script><script>alert(1)</script>").layer(9, "<!-- x"));
  m.items.push_back(text("</SCRIPT><!--\"&\x01", {0, 0, 0}, 2).name("t<!--"));
  m.messages.push_back({"error", "</script>\n"});
  const Page page = page_of(m);
  // The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass as
  // less than 0x80.
  for (char c : page.html) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "a byte outside ASCII";
  EXPECT_EQ(count(page.html, "</script"), 3u);  // the data's, the open ends' and the viewer's
  // Inside a script element "<!--" changes how an HTML parser looks for the end tag, so it must
  // not appear even within a JSON string.
  EXPECT_EQ(count(page.html, "<!--"), 0u);
  // With 0 as its start, rfind can match only at the first byte, which makes this a test of how
  // the page begins.
  EXPECT_EQ(page.html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(page.html.substr(page.html.size() - 8), "</html>\n");

  // Escaping must lose nothing: once parsed, the strings are again exactly those put into the
  // model.
  const Json data = data_of(page.html);
  const Json* hostile = item_named(data, "</script><script>alert(1)</script>");
  ASSERT_NE(hostile, nullptr);
  const Json* text_item = item_named(data, "t<!--");
  ASSERT_NE(text_item, nullptr);
  EXPECT_EQ((*text_item)[4].string(), "</SCRIPT><!--\"&\x01");
  EXPECT_EQ(data["messages"][3][1].string(), "</script>\n");
}

// Names and texts are checked many bytes at a time: a byte to escape at any
// place of a short or long string, and high bytes, come out as the plain
// encoder writes them.
TEST(WriteHtml, NamesAndTextsOfEveryLengthAreEscapedAsTheEncoderEscapesThem) {
  // 820 pairs of length and place (1 + 2 + ... + 40) with 14 bytes give 11480 strings, each used
  // as a line's name and as a text.
  Model m;
  std::vector<std::string> strings;
  for (std::size_t length = 1; length <= 40; ++length)
    for (std::size_t at = 0; at < length; ++at)
      for (char b : {'"', '\\', '<', '>', '&', '\'', '\x01', '\x1f', ' ', '~', '\x7f', '\x80', '\xe9', '\xff'}) {
        std::string s(length, 'a' + static_cast<char>(length % 26));
        s[at] = b;
        // The filler and the byte put in are never digits, so the digits at the end are exactly
        // the running number and no two strings can be equal.
        s += std::to_string(strings.size());  // each string once in the page
        strings.push_back(s);
        m.items.push_back(line({0, 0, 0}, {1, 0, 0}).name(s));
        m.items.push_back(text(s, {0, 0, 0}, 2));
      }
  const Page page = page_of(m);
  // Every string literal of the page's data, as written.
  std::multiset<std::string> literals;
  // Relies on "input" being the first key of the data.
  const std::size_t data = page.html.find("{\"input\":");
  ASSERT_NE(data, std::string::npos);
  for (std::size_t i = data; i < page.html.size() && page.html.compare(i, 9, "</script>") != 0; ++i) {
    if (page.html[i] != '"') continue;
    // Here start stays on the opening quote while i moves past it. A backslash then skips two
    // characters, so in "a\"b" the inner quote does not end the literal; the loop's own ++i steps
    // over the closing one.
    const std::size_t start = i++;
    while (i < page.html.size() && page.html[i] != '"') i += page.html[i] == '\\' ? 2 : 1;
    literals.insert(page.html.substr(start, i + 1 - start));
  }
  for (const std::string& s : strings) {
    std::string expected;
    // The spelling in the page is compared, not the parsed value, so another escape for the same
    // character would fail too.
    append_script_string(expected, s);
    SCOPED_TRACE(expected);
    EXPECT_EQ(literals.count(expected), 2u);  // the line's name and the text's string
  }
}

TEST(WriteHtml, DataHoldsTheDrawnItemsWithTheSvgStyles) {
  const Model m = rich_model();
  const Page page = page_of(m);
  const Json data = data_of(page.html);
  // page_of has already collected the warnings, so those of this second preparation are dropped.
  std::ostringstream ignored;
  const Drawing drawing = prepare_drawing(m, ignored);

  EXPECT_EQ(data["input"].string(), "part.mxd");
  EXPECT_TRUE(data["read"].boolean());
  EXPECT_EQ(data["extent"].numbers(),
            (std::vector<double>{drawing.extent.min[0], drawing.extent.min[1], drawing.extent.max[0], drawing.extent.max[1]}));

  // The layers of the drawing, in its order, with what each checkbox hides.
  ASSERT_EQ(data["layers"].size(), drawing.layers.size());
  // The number key is written just for layers that have one; its absence, not a zero, tells the
  // page so.
  for (std::size_t i = 0; i < drawing.layers.size(); ++i) {
    const Json& layer = data["layers"][i];
    SCOPED_TRACE(i);
    EXPECT_EQ(layer.has("number"), drawing.layers[i].key.present);
    if (layer.has("number")) {
      EXPECT_EQ(layer["number"].number(), drawing.layers[i].key.number);
    }
    EXPECT_EQ(layer["visible"].boolean(), drawing.layers[i].visible);
  }
  const Json& hidden = data["layers"][3];
  EXPECT_EQ(hidden["name"].string(), "hidden stuff");
  EXPECT_FALSE(hidden["visible"].boolean());
  EXPECT_EQ(hidden["items"].number(), 2);  // wx12 and the member wx21wx26

  // A circle with its style: the palette's blue, the chain font's dashes.
  const Json* wx8 = item_named(data, "wx8");
  ASSERT_NE(wx8, nullptr);
  EXPECT_EQ((*wx8)[0].number(), 1);
  EXPECT_EQ((*wx8)[3].number(), -1);
  EXPECT_EQ(std::vector<double>({(*wx8)[4].number(), (*wx8)[5].number(), (*wx8)[6].number(), (*wx8)[7].number()}),
            (std::vector<double>{15, 10, 0, 3}));
  // An item holds the index of an attribute set, and the set holds the indices of its layer, font
  // and style. JSON numbers are read as doubles, hence the casts before indexing.
  const Json& set = data["attributes"][static_cast<std::size_t>((*wx8)[2].number())];
  EXPECT_EQ(set["colour"].number(), 5);
  EXPECT_EQ(data["layers"][static_cast<std::size_t>(set["layer"].number())]["name"].string(), "Holes");
  EXPECT_EQ(data["fonts"][static_cast<std::size_t>(set["font"].number())]["name"].string(), "twopointchain");
  const Json& style = data["styles"][static_cast<std::size_t>(set["style"].number())];
  EXPECT_EQ(style[0].string(), "#0000FF");
  EXPECT_EQ(style[1].number(), default_line_width);
  EXPECT_EQ(style[2].numbers(), (std::vector<double>{2, 1, 0, 1, 0, 1}));

  // A compound is followed by its drawn members, each naming it as parent;
  // its failed member is left out of the items and listed as failed.
  const Json& items = data["items"];
  // The position is searched for, not the item, because members name their parent by its index:
  // for a compound at 7, items 8 to 12 hold 7 at position 3. An item without a parent holds -1, as
  // wx8 does.
  std::size_t compound = 0;
  while (items[compound][1].string() != "wx21") ++compound;
  EXPECT_EQ(items[compound][0].number(), 5);
  EXPECT_EQ(items[compound][4].string(), "annDimension");
  for (std::size_t k = 1; k <= 5; ++k) EXPECT_EQ(items[compound + k][3].number(), static_cast<double>(compound));
  EXPECT_EQ(item_named(data, "wx27wx29"), nullptr);

  // Puts each failed entry into one string, with the parent added when position 4 is not null, so
  // that a single comparison checks the entries and their order.
  std::vector<std::string> failed;
  for (const Json& f : data["failed"].array())
    failed.push_back(f[0].string() + ' ' + f[1].string() + (f[4].is_null() ? "" : " in " + f[4].string()));
  EXPECT_EQ(failed, (std::vector<std::string>{"text wx27wx29 in wx27", "curve wx30", "text wx31"}));
  const Json& wx30 = data["failed"][1];
  EXPECT_EQ(wx30[2].number(), 1);
  EXPECT_EQ(wx30[3].string(), "OUTLINE");

  // What the drawing leaves out goes to the warnings and into the page.
  ASSERT_FALSE(page.warnings.empty());
  // The page holds the warnings as separate lines without their line ends; with those put back the
  // text must equal the stream's. The check above keeps two empty texts from passing as equal.
  std::string left_out;
  for (const Json& line : data["left_out"].array()) left_out += line.string() + '\n';
  EXPECT_EQ(left_out, page.warnings);
  ASSERT_EQ(data["messages"].size(), m.messages.size());
  EXPECT_EQ(data["messages"][2][0].string(), "error");
  EXPECT_EQ(data["messages"][2][1].string(), "No characters in text (wx29).\n");
}

TEST(WriteHtml, SignsOfTheFileReadAsUnicode) {
  const Page page = page_of(rich_model());
  const Json data = data_of(page.html);
  EXPECT_EQ((*item_named(data, "wx15"))[4].string(), "45\xC2\xB0");
  EXPECT_EQ((*item_named(data, "wx16"))[4].string(), "\xC3\x98" "10");
  EXPECT_EQ((*item_named(data, "wx17"))[4].string(), "\xC2\xB1" "0.1 50% 5%%d");
  bool found = false;
  // A layer may lack a name, so has() is asked before the name is read.
  for (const Json& layer : data["layers"].array()) found |= layer.has("name") && layer["name"].string() == "Ma\xC3\x9F" "e";
  EXPECT_TRUE(found);
}

TEST(WriteHtml, SameModelGivesTheSameBytes) {
  // The page is written twice from one model, which would show output that depends on addresses,
  // the clock or anything else that changes between runs.
  for (const auto& [name, model] : sample_models()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(page_of(model).html, page_of(model).html);
  }
}

TEST(WriteHtml, NumbersReadBackAsTheSameDoubles) {
  const double values[] = {0.1, 0.001, -0.5, -0.0, 1e-4, 123456.789, 0.1 + 0.2, 1.0 / 3, 5e11 + 0.125, -2.675,
                           2.0005, 999999999999.999, 1e12 + 0.5, -1e-9, 7.0, -12.25, 4e14 + 0.5};
  std::vector<Item> items;
  // The start is at positions 4 to 6 and the end at 7 to 9. For v = -0.5 the line runs from (-0.5,
  // 0.5) to (0.5, -1), so positions 4, 5, 7 and 8 hold -0.5, 0.5, 0.5 and -1.
  for (double v : values) items.push_back(line({v, -v, 0}, {v + 1, 2 * v, 0}));
  const Json data = data_of(page_of(model_of(items)).html);
  ASSERT_EQ(data["items"].size(), std::size(values));
  for (std::size_t k = 0; k < std::size(values); ++k) {
    SCOPED_TRACE(values[k]);
    const Json& item = data["items"][k];
    // Compared without tolerance: 0.1 + 0.2 has to come back as 0.30000000000000004, not as 0.3.
    EXPECT_EQ(item[4].number(), values[k]);
    EXPECT_EQ(item[5].number(), -values[k]);
    EXPECT_EQ(item[7].number(), values[k] + 1);
    EXPECT_EQ(item[8].number(), 2 * values[k]);
  }
}

TEST(WriteHtml, LayerChoiceDecidesTheLayersAndWhichStartChecked) {
  struct Case {
    const char* name;
    LayerChoice choice;
    std::vector<std::pair<std::string, bool>> layers;  // name, starts checked
  };
  // One layer is listed by number and one by name in other letter case, which still matches
  // "hidden stuff". Being listed also switches that layer on although the file has it off, while
  // OUTLINE, on but not listed, is left out.
  LayerChoice listed;
  listed.only_listed = true;
  listed.listed = {LayerToken{2, ""}, LayerToken{std::nullopt, "HIDDEN STUFF"}};
  LayerChoice all;
  all.all_layers = true;
  const Case cases[] = {
      {"AsTheFileSays", {}, {{"OUTLINE", true}, {"Holes", true}, {"hidden stuff", false}}},
      {"OnlyTheListedOnesAndThoseOn", listed, {{"Holes", true}, {"hidden stuff", true}}},
      {"AllLayersAllOn", all, {{"OUTLINE", true}, {"Holes", true}, {"hidden stuff", true}}},
  };
  const Model m = model_of({
      line({0, 0, 0}, {1, 0, 0}).name("wx1").layer(1, "OUTLINE").visible(true),
      circle({0, 0, 0}, 1).name("wx2").layer(2, "Holes").visible(true),
      line({0, 1, 0}, {1, 1, 0}).name("wx3").layer(3, "hidden stuff").visible(false),
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingOptions options;
    options.layers = c.choice;
    std::ostringstream out, warnings;
    write_html(m, options, out, warnings);
    const Json data = data_of(out.str());
    std::vector<std::pair<std::string, bool>> layers;
    for (const Json& layer : data["layers"].array()) layers.emplace_back(layer["name"].string(), layer["visible"].boolean());
    EXPECT_EQ(layers, c.layers);
    // With one item on each layer, equal counts show that a layer left out takes its item along,
    // while a layer that merely starts unchecked keeps its item in the data.
    EXPECT_EQ(data["items"].size(), c.layers.size());
  }
}

// A layer whose items all failed (hatching) is in the list with its count
// of drawn items, none, and of failed ones.
TEST(WriteHtml, ListsTheLayersOfFailedItemsWithTheirCounts) {
  // Only wx1 and wx4 are drawn, so wx4 is items[1]. Its layer index is 2, since HATCH holds place
  // 1 in the list without a drawn item; neither its layer number 9 nor its place among the drawn
  // layers would do.
  const Model m = model_of({
      line({0, 0, 0}, {1, 0, 0}).name("wx1").layer(1, "OUTLINE").visible(true),
      line({0, 0, 0}, {1, 0, 0}).name("wx2").layer(1, "OUTLINE").visible(true).failed(),
      line({0, 1, 0}, {1, 1, 0}).name("wx3").layer(8, "HATCH").visible(true).failed(),
      circle({0, 0, 0}, 1).name("wx4").layer(9, "HOLES").visible(true),
  });
  std::ostringstream out, warnings;
  write_html(m, DrawingOptions{}, out, warnings);
  const Json data = data_of(out.str());
  std::vector<std::tuple<std::string, int, int>> layers;
  for (const Json& layer : data["layers"].array())
    layers.emplace_back(layer["name"].string(), int(layer["items"].number()), int(layer["failed"].number()));
  EXPECT_EQ(layers, (std::vector<std::tuple<std::string, int, int>>{{"OUTLINE", 1, 1}, {"HATCH", 0, 1}, {"HOLES", 1, 0}}));
  // The items' attribute sets name the layers by their place in that list.
  EXPECT_EQ(data["attributes"][data["items"][1][2].number()]["layer"].number(), 2);
}

// JSON has no NaN or infinity. In the page's data they become null, so the parse succeeds and the
// entry keeps its place in the array.
TEST(WriteHtml, CompoundWithUnusableNumbersStillGivesValidData) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Model m = model_of({compound({line({0, 0, 0}, {1, 0, 0}).name("member")})
                                .name("wx1")
                                .width(std::numeric_limits<double>::infinity())
                                .font("odd", {nan, 1.0})});
  const Json data = data_of(page_of(m).html);  // throws when it is not JSON
  const Json& set = data["attributes"][static_cast<std::size_t>((*item_named(data, "wx1"))[2].number())];
  EXPECT_TRUE(set["width"].is_null());
  EXPECT_TRUE(data["fonts"][0]["segments"][0].is_null());
}

// A model that was not read has no extent, which is written as null and not as a box of zeros. The
// items are an empty array, so a reader of the data needs no special case for them.
TEST(WriteHtml, FailedReadStillGivesAPageWithItsMessages) {
  const Json data = data_of(page_of(empty_model()).html);
  EXPECT_FALSE(data["read"].boolean());
  EXPECT_TRUE(data["extent"].is_null());
  EXPECT_EQ(data["items"].size(), 0u);
  EXPECT_EQ(data["messages"][0][1].string(), "This file contains unsupported data and could not be read\n");
}

}  // namespace
}  // namespace mxd
