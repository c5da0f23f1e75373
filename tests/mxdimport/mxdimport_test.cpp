// mxdimport as a user runs it: the built program, the plug-in loaded from
// beside it with dlopen, drawings written by the builder.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_value.h"
#include "program_run.h"
#include "mxdbuild/mxd_drawing.h"

namespace {

using mxdtest::Json;
namespace fs = std::filesystem;

using mxdtest::lines_of;
using mxdtest::Outcome;
using mxdtest::read_file;

// A failure, or a warning, is one line.
void expect_one_stderr_line(const Outcome& run, const std::string& expected_start) {
  // ASSERT_EQ leaves this helper, not the test that called it: on a wrong line count the index
  // below is never reached, and the calling test goes on with its next check.
  const std::vector<std::string> lines = lines_of(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  // rfind with position 0 can match only at the very start, so this is a prefix test: it gives 0
  // when the line begins with expected_start and npos otherwise. The same idiom serves in the
  // tests below.
  EXPECT_EQ(lines[0].rfind(expected_start, 0), 0u) << lines[0];
}

// A usage error is its line and the way to --help.
void expect_usage_error(const Outcome& run, const std::string& expected_start) {
  // The status is checked with EXPECT, so when it is wrong the lines on standard error are still
  // compared and the report shows what the program said.
  EXPECT_EQ(run.status, 2);
  const std::vector<std::string> lines = lines_of(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0].rfind(expected_start, 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "Try 'mxdimport --help'.");
}

// The fixture of all tests here. Its write() hides the system call of that name inside the tests,
// which all derive from this class; feed() further down is a free function and so still gets the
// system call.
class MxdimportTest : public mxdtest::ProgramTest {
 protected:
  // Writes the drawing into the test's folder and returns its full path. The default name is the
  // same each time, so a second call without a name replaces the first drawing: tests that need
  // two inputs at once must name them, and tests that list their folder expect to find
  // "drawing.mxd" there.
  std::string write(const MxdBytes& bytes, const std::string& name = "drawing.mxd") const {
    const std::string p = path(name);
    bytes.write_file(p);
    return p;
  }
};

// Two layers, every curve kind, a text, a dimension group and an item
// without a layer; record 3 lies off the plane, which gives one warning.
MxdBytes good_drawing() {
  // The nine records get the names wx1 to wx9 in the order of these calls; layers, strings and the
  // font are not counted. The text takes string 0, "Door", and the dimension text string 1, "10".
  // Many tests below rely on these names, on the total of nine items and on the two layer names,
  // so a record put in the middle shifts the names and breaks them.
  return MxdDrawing()
      .layer(3, "WALLS", 1)
      .layer(4, "HIDDEN", 0)
      .line({.layer = 3, .colour = 1, .style = mxd::style_chain}, {0, 0, 0}, {10, 0, 0})
      .circle({.layer = 4, .style = mxd::style_thick}, {5, 5, 0}, 2.0)
      .circle({.layer = 3, .colour = 9, .style = 7}, {1, 2, 3}, 4.0, 0.0, 1.5)
      .text({.layer = 3}, {.position = {1, 2}, .string_index = 0, .font_index = 0, .char_width = 0.5f, .height = 3.5f})
      .dim_info({.layer = 3})
      .dim_line({.layer = 3, .continue_flag = 1}, {0, -1, 0}, {10, -1, 0})
      .dim_arrow({.layer = 3, .continue_flag = 1}, {0, -1}, {1, -0.5}, {1, -1.5})
      .dim_text({.layer = 3, .continue_flag = 1}, {.position = {4, -0.5}, .string_index = 1, .height = 1.0f})
      .line({.layer = 200}, {0, 0, 0}, {0, 1, 0})  // a layer byte above 127 means no layer
      .text_string("Door")
      .text_string("10")
      .font("ROMAN")
      .build();
}

// A sound drawing whose header is then overwritten at byte 0, so the read already fails at the
// mark. That is the "damaged at byte 0 (0x0)" which the failure tests expect word for word.
MxdBytes unreadable_drawing() { return MxdDrawing().line({}, {0, 0, 0}, {1, 0, 0}).header_raw(0, "X").build(); }

// Goes through the whole JSON model of good_drawing. Where a key list is compared, a key too many
// fails as well as one too few, which is how the absence of "line_width", "layer" or "visible" is
// checked.
TEST_F(MxdimportTest, GoodDrawingGivesRegistrationItemsAndMessagesInOrder) {
  const std::string input = write(good_drawing());
  const Outcome r = run({input, "-o", path("model.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Record 3 is the circle with its centre at z = 3, the one point off the plane. The full text is
  // compared, so a second message of any kind would fail here.
  EXPECT_EQ(r.err, "mxdimport: " + input + ": Warning: expecting zero in z axis (wx3)\n");  // nothing else
  EXPECT_EQ(r.out, "");

  const Json model = Json::parse(read_file(path("model.json")));
  EXPECT_EQ(model.keys(), (std::vector<std::string>{"input", "registration", "read", "items", "messages"}));
  EXPECT_EQ(model["input"].string(), input);
  const Json& reg = model["registration"];
  EXPECT_EQ(reg["library_name"].string(), "velder");
  EXPECT_EQ(reg["option"].string(), "WINMAX");
  EXPECT_EQ(reg["database_number"].number(), 141);
  // Braces around one number make a vector that holds the single element 7; parentheses would make
  // seven zeros.
  EXPECT_EQ(reg["file_types"].numbers(), std::vector<double>{7});
  EXPECT_EQ(reg["extensions"].size(), 0u);
  EXPECT_EQ(reg["file_filter"].string(), "WinMAX Files (*.mxd)|*.mxd");
  EXPECT_EQ(reg["format_name"].string(), "WinMAX");
  EXPECT_EQ(reg["translator_category"].string(), "APPLICATION");
  EXPECT_TRUE(model["read"].boolean());

  const Json& items = model["items"];
  // Nine records give six items, because wx6, wx7 and wx8 continue the dimension wx5 and become
  // its members. The size is asserted since the blocks below index up to items[5].
  ASSERT_EQ(items.size(), 6u);
  {
    SCOPED_TRACE("line wx1");
    const Json& line = items[0];
    EXPECT_EQ(line["kind"].string(), "curve");
    EXPECT_EQ(line["status"].number(), 0);
    const Json& a = line["attributes"];
    EXPECT_EQ(a.keys(), (std::vector<std::string>{"name", "layer", "visible", "colour", "curve_font"}));
    EXPECT_EQ(a["name"].string(), "wx1");
    EXPECT_EQ(a["layer"]["number"].number(), 3);
    EXPECT_EQ(a["layer"]["name"].string(), "WALLS");
    EXPECT_TRUE(a["visible"].boolean());
    // Colours are translated, not copied: colour 1 in the record comes out as 4 here, while the
    // circle wx2, whose record leaves the colour at the builder's default, comes out as 1.
    EXPECT_EQ(a["colour"].number(), 4);
    EXPECT_EQ(a["curve_font"]["name"].string(), "onepointchain");
    EXPECT_EQ(a["curve_font"]["segments"].numbers(), (std::vector<double>{2, 1, 0, 1}));
    EXPECT_EQ(line["curve"]["type"].string(), "line");
    EXPECT_EQ(line["curve"]["start"].numbers(), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(line["curve"]["end"].numbers(), (std::vector<double>{10, 0, 0}));
  }
  {
    SCOPED_TRACE("circle wx2 on a hidden layer, thick");
    // Layer 4 was made with 0 as its last argument, which turns up here as "visible" false on the
    // item. The thick style does not change the curve font, which stays solid without segments; it
    // adds a "line_width" key, which the key list of wx1 above shows to be absent for the chain
    // style.
    const Json& a = items[1]["attributes"];
    EXPECT_EQ(a["layer"]["name"].string(), "HIDDEN");
    EXPECT_FALSE(a["visible"].boolean());
    EXPECT_EQ(a["colour"].number(), 1);
    EXPECT_EQ(a["curve_font"]["name"].string(), "solid");
    EXPECT_EQ(a["curve_font"]["segments"].size(), 0u);
    // The doubles are compared exactly, so the model must give the width with text that parses
    // back to the same double as the literal 0.6.
    EXPECT_EQ(a["line_width"].number(), 0.6);
    const Json& c = items[1]["curve"];
    EXPECT_EQ(c.keys(), (std::vector<std::string>{"type", "centre", "radius"}));
    EXPECT_EQ(c["type"].string(), "circle");
    EXPECT_EQ(c["centre"].numbers(), (std::vector<double>{5, 5, 0}));
    EXPECT_EQ(c["radius"].number(), 2);
  }
  {
    SCOPED_TRACE("arc wx3, default colour and font, flattened");
    const Json& a = items[2]["attributes"];
    // Colour 9 and style 7 are set in the record yet have no value in the model. The keys stay and
    // hold null, unlike the layer of wx9 below, whose keys are missing altogether.
    EXPECT_TRUE(a["colour"].is_null());
    EXPECT_TRUE(a["curve_font"].is_null());
    const Json& c = items[2]["curve"];
    EXPECT_EQ(c["type"].string(), "arc");
    // The centre was given as (1, 2, 3); its z is dropped to 0, and the warning checked above is
    // the trace of that. The two angles handed to the builder, 0.0 and 1.5, make this an arc,
    // where wx2 without them is a circle with no angle keys.
    EXPECT_EQ(c["centre"].numbers(), (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(c["radius"].number(), 4);
    EXPECT_EQ(c["start_angle"].number(), 0);
    EXPECT_EQ(c["end_angle"].number(), 1.5);
  }
  {
    SCOPED_TRACE("text wx4");
    EXPECT_EQ(items[3]["kind"].string(), "text");
    const Json& t = items[3]["text"];
    EXPECT_EQ(t["string"].string(), "Door");
    EXPECT_EQ(t["font"].string(), "ROMAN");
    EXPECT_EQ(t["height"].number(), 3.5);
    EXPECT_EQ(t["width"].number(), 2.0);  // four characters of 0.5
    EXPECT_EQ(t["origin"].numbers(), (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(t["x_axis"].numbers(), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(t["y_axis"].numbers(), (std::vector<double>{0, 1, 0}));
  }
  {
    SCOPED_TRACE("dimension wx5 with mangled member names");
    const Json& d = items[4];
    EXPECT_EQ(d["kind"].string(), "compound");
    EXPECT_EQ(d["class"].string(), "annDimension");
    EXPECT_EQ(d["attributes"]["name"].string(), "wx5");
    const Json& m = d["members"];
    ASSERT_EQ(m.size(), 3u);
    // A member's name is the name of its group followed by its own: "wx5" and "wx6" give "wx5wx6".
    // The numbers go on counting through the group, so the next item after it is wx9.
    EXPECT_EQ(m[0]["attributes"]["name"].string(), "wx5wx6");
    EXPECT_EQ(m[0]["curve"]["type"].string(), "line");
    EXPECT_EQ(m[1]["attributes"]["name"].string(), "wx5wx7");
    EXPECT_EQ(m[1]["curve"]["type"].string(), "polyline");
    const Json& points = m[1]["curve"]["points"];
    // The arrow was built from the points (0, -1), (1, -0.5) and (1, -1.5). The polyline runs from
    // one side over the first of them to the other side, so the builder's first point is expected
    // in the middle here.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].numbers(), (std::vector<double>{1, -0.5, 0}));
    EXPECT_EQ(points[1].numbers(), (std::vector<double>{0, -1, 0}));
    EXPECT_EQ(points[2].numbers(), (std::vector<double>{1, -1.5, 0}));
    EXPECT_EQ(m[2]["kind"].string(), "text");
    EXPECT_EQ(m[2]["attributes"]["name"].string(), "wx5wx8");
    EXPECT_EQ(m[2]["text"]["string"].string(), "10");
  }
  {
    SCOPED_TRACE("line wx9 without a layer");
    // Layer byte 200 is above 127, so the item has no layer, and with the layer goes its
    // visibility: both keys are left out, while "colour" and "curve_font" stay.
    EXPECT_EQ(items[5]["attributes"].keys(), (std::vector<std::string>{"name", "colour", "curve_font"}));
    EXPECT_EQ(items[5]["attributes"]["name"].string(), "wx9");
  }

  const Json& messages = model["messages"];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["channel"].string(), "output");
  // The model holds the bare message with its line end. The program name and the input path seen
  // on standard error at the top of this test are added when the message is printed.
  EXPECT_EQ(messages[0]["text"].string(), "Warning: expecting zero in z axis (wx3)\n");
}

// A failed read replaces nothing: an old OUT stays byte for byte and no new
// one appears. Standard output still gets the JSON model and the summary.
TEST_F(MxdimportTest, FailedReadWritesNoFileKeepsTheOldOneAndSaysWhy) {
  fs::create_directory(path("folder.mxd"));
  struct Case {
    const char* name;
    std::string input;
    std::string message;  // the plug-in's, with the input path where %s stands
    std::string line;     // mxdimport's own, which gives the plug-in's message once
  };
  const std::string broken = write(unreadable_drawing(), "broken.mxd");
  const Case cases[] = {
      {"BrokenMark", broken, "This file contains unsupported data and could not be read\n",
       "mxdimport: " + broken +
           ": damaged at byte 0 (0x0): header, mark: not the drawing mark (reader: Invalid file format - mark is wrong; "
           "the plug-in: This file contains unsupported data and could not be read)"},
      {"MissingFile", path("missing.mxd"), "Error: Could not open file '%s'\n",
       "mxdimport: " + path("missing.mxd") + ": cannot open: No such file or directory (the plug-in: Error: Could not "
       "open file '" + path("missing.mxd") + "')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = c.message;
    // Puts the input path where %s stands. A message without %s, as in BrokenMark, finds npos and
    // stays as it is.
    if (std::string::size_type at = message.find("%s"); at != std::string::npos) message.replace(at, 2, c.input);
    // The unnamed stream is destroyed at the end of this statement, which closes the file, so the
    // text is on disk before the program starts. It is written anew for each case, so that every
    // case begins with an old output to lose.
    std::ofstream(path("model.json")) << "old\n";

    // One target exists already and two do not, so both halves of the rule are tried: nothing is
    // replaced and nothing is created. Each name also picks a different format by its extension.
    for (const char* out : {"model.json", "new.svg", "new.dxf"}) {
      const Outcome r = run({"-o", path(out), c.input});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.line + "\n");  // one line, not the plug-in's message before it too
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(read_file(path("model.json")), "old\n");
    // The whole folder is compared, so a temporary file left behind by a failed run would show up
    // here as well as a new output.
    EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"broken.mxd", "folder.mxd", "model.json"}));

    // With "-o -" and no --format the output is JSON, and it is written even though the read
    // failed: the status is 1, but the model parses and says "read" false, with no items, the
    // registration and the plug-in's one message.
    const Outcome json = run({"-o", "-", c.input});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, c.line + "\n");
    const Json model = Json::parse(json.out);
    EXPECT_FALSE(model["read"].boolean());
    EXPECT_EQ(model["items"].size(), 0u);
    EXPECT_EQ(model["registration"]["library_name"].string(), "velder");
    ASSERT_EQ(model["messages"].size(), 1u);
    EXPECT_EQ(model["messages"][0]["channel"].string(), "error");
    EXPECT_EQ(model["messages"][0]["text"].string(), message);

    // SVG and DXF have no way to say that the read failed, so standard output stays empty for them
    // and the one line on standard error is all there is.
    for (const char* format : {"svg", "dxf"}) {
      const Outcome other = run({"--quiet", "--format", format, "-o", "-", c.input});
      EXPECT_EQ(other.status, 1);
      EXPECT_EQ(other.out, "");
      EXPECT_EQ(other.err, c.line + "\n");
    }
    // Without -o the summary goes to standard output, and it is printed for a failed read too,
    // with "read: no".
    const Outcome summary = run({"--quiet", c.input});
    EXPECT_EQ(summary.status, 1);
    EXPECT_NE(summary.out.find("read: no\n"), std::string::npos) << summary.out;
  }
}

// Runs each drawing twice, without and with --strict. Without it, failed items leave the status at
// 0 and, under --quiet, say nothing; with it the status becomes 3 and one line counts the failures
// by reason. The output itself must be the same both times.
TEST_F(MxdimportTest, StrictExitsWithThreeWhenAnItemOrAMemberFailed) {
  struct Case {
    const char* name;
    MxdBytes drawing;
    int status_strict;
    std::string line;  // after "mxdimport: <input>: "
  };
  const Case cases[] = {
      {"AllGood", MxdDrawing().line({}, {0, 0, 0}, {1, 0, 0}).build(), 0, ""},
      {"UnsupportedRecord",
       MxdDrawing().line({}, {0, 0, 0}, {1, 0, 0}).figure({.type = mxd::HATCHLINE}).build(), 3, "1 item failed: 1 unsupported figure"},
      {"ZeroRadiusArcAndUnsupportedRecord",
       MxdDrawing().circle({}, {0, 0, 0}, 0.0).figure({.type = mxd::HATCHLINE}).build(), 3, "2 items failed: 1 arc without a positive radius, 1 unsupported figure"},
      // Inside a dimension group only dimension kinds are figures; a LINE
      // there fails as a member while the group itself succeeds.
      {"FailedMember",
       MxdDrawing().dim_info().line({.continue_flag = 1}, {0, 0, 0}, {1, 0, 0}).build(), 3,
       "1 item failed: 1 unsupported figure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes to the same default path, so both runs of a case name the same input;
    // otherwise the "input" entry alone would make the two models differ.
    const std::string input = write(c.drawing);
    const Outcome lenient = run({"--quiet", "-o", path("model.json"), input});
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    EXPECT_EQ(lenient.err, "");

    const Outcome strict = run({"--strict", "--quiet", "-o", path("strict.json"), input});
    EXPECT_EQ(strict.status, c.status_strict);
    // A drawing with nothing to count must give no line at all under --strict, not one that says
    // zero items failed.
    if (c.status_strict == 0) {
      EXPECT_EQ(strict.err, "");
    } else {
      EXPECT_EQ(strict.err, "mxdimport: " + input + ": " + c.line + "\n");
    }
    // The model is complete either way.
    EXPECT_EQ(read_file(path("strict.json")), read_file(path("model.json")));
  }
}

TEST_F(MxdimportTest, UsageErrorsExitWithTwoAndOneLineAndWriteNothing) {
  const std::string input = write(good_drawing());
  const std::string out = path("out.json");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // the first line; the second sends to --help
  };
  // Two cases need a second look. "-qx" is a bundle of -q and -x, so the error names "-x" alone.
  // "--p" is the start of --plugin, --paper and --portrait, so it is refused as ambiguous and all
  // three are listed, while a shortened name that fits one option is accepted, as "--he" is in the
  // help test.
  const Case cases[] = {
      {"NoInput", {}, "no input file"},
      {"NoInputAfterOptions", {"--strict", "-o", out}, "no input file"},
      {"TwoInputs", {input, input}, "more than one input file ('" + input + "' and '" + input + "'); -d OUTDIR converts several, -o OUT.pdf draws them as the pages of one PDF"},
      {"UnknownOption", {"--frobnicate", input}, "unknown option '--frobnicate'"},
      {"UnknownShortOption", {"-qx", input}, "unknown option '-x'"},
      {"AmbiguousOption", {"--p", "x", input}, "option '--p' is ambiguous (--plugin, --paper, --portrait)"},
      {"FlagWithAValue", {"--quiet=yes", input}, "option '--quiet' takes no value"},
      {"OutputWithoutValue", {input, "-o"}, "option '-o' needs a value (an output file)"},
      {"PluginWithoutValue", {input, "--plugin"}, "option '--plugin' needs a value (a library)"},
      {"FormatWithoutValue", {input, "-o", out, "--format="},
       "option '--format' needs a value (json, svg, dxf, html, pdf or png)"},
      {"QuietAndVerbose", {"-qv", "-o", out, input}, "-q and -v together"},
      {"JobsWithoutFolder", {"--jobs=2", "-o", out, input}, "--jobs needs -d OUTDIR"},
      {"DryRunWithoutFolder", {"-n", "-o", out, input}, "-n needs -d OUTDIR"},
      {"DrawingOptionTwice", {"--paper=A4", "--paper", "A3", "-o", out, input}, "option '--paper' given twice"},
      {"UnknownFormat", {"--format", "bmp", "-o", out, input}, "unknown format 'bmp' (json, svg, dxf, html, pdf or png)"},
      {"UnknownExtension", {"-o", path("out.txt"), input},
       "cannot tell the format of " + path("out.txt") + " from its extension; use --format json|svg|dxf|html|pdf|png"},
      {"NoExtension", {"-o", path("out"), input},
       "cannot tell the format of " + path("out") + " from its extension; use --format json|svg|dxf|html|pdf|png"},
      {"FormatWithoutOutput", {"--format", "svg", input}, "--format needs -o OUT (-o - for standard output)"},
      {"OutputTwice", {"-o", out, "-o", out, input}, "option '-o' given twice"},
      {"OutputIsTheInput", {"--format", "json", "-o", input, input}, "the output " + input + " would replace the input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2);
    // Compared as a whole, not by its start: a third line, or a warning before the error, would
    // fail.
    EXPECT_EQ(r.err, "mxdimport: " + c.message + "\nTry 'mxdimport --help'.\n");
    EXPECT_EQ(r.out, "");
  }
  // Checked once after all cases, which suffices because nothing deletes files in between: an
  // out.json, out.txt or out from any of the runs would still be here.
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"drawing.mxd"});
  // OutputIsTheInput names the drawing as its own output, so the input is compared with a freshly
  // built copy. This needs the builder to give the same bytes for the same calls.
  EXPECT_EQ(read_file(input), good_drawing().bytes());
}

TEST_F(MxdimportTest, HelpPrintsUsageAndSucceeds) {
  // The unknown option after --help must not matter: help is printed and the status is 0, where
  // "--bogus" on its own would be a usage error. The --strict before it shows that help need not
  // come first.
  const Outcome r = run({"--strict", "--help", "--bogus"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: mxdimport [--plugin LIB] [--format json|svg|dxf|html|pdf|png] [-o OUT] [--strict] [-q|-v]\n"
                        "                 [--max-memory MB] [drawing options] FILE.mxd\n", 0),
            0u);
  EXPECT_EQ(r.err, "");
  // The short form, a shortened long name and a bundle must each print the same text as the full
  // option.
  for (const char* help : {"-h", "--he", "-qh"}) {
    SCOPED_TRACE(help);
    const Outcome shortened = run({help});
    EXPECT_EQ(shortened.status, 0);
    EXPECT_EQ(shortened.out, r.out);
  }
  // After --, --help is an input.
  const Outcome input = run({"--", "--help"});
  // Status 1 and not 2: the word was accepted as a file name and the read failed, as no such file
  // lies in the current folder. The summary is printed all the same and starts with that name.
  EXPECT_EQ(input.status, 1);
  EXPECT_EQ(input.out.rfind("input: --help\n", 0), 0u) << input.out;
}

TEST_F(MxdimportTest, PluginThatCannotBeLoadedExitsWithOneLineAndWritesNothing) {
  const std::string input = write(good_drawing());
  std::ofstream(path("not_a_library.so")) << "text\n";
  std::ofstream(path("model.json")) << "old\n";
  struct Case {
    const char* name;
    std::string plugin;
    std::string line_start;
  };
  // Three ways for a plug-in to fail: no such file, a file the loader refuses, and WMXHOST, which
  // gets past loading but is no import plug-in. For the first two only the start of the line is
  // given, because the rest is the system loader's own wording.
  const Case cases[] = {
      {"Missing", path("missing.so"), "mxdimport: cannot load plug-in: "},
      {"NotALibrary", path("not_a_library.so"), "mxdimport: cannot load plug-in: "},
      {"NoEntryPoints", WMXHOST, "mxdimport: " + std::string(WMXHOST) + ": not an import plug-in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run({"--plugin", c.plugin, "-o", path("model.json"), input});
    EXPECT_EQ(r.status, 1);
    expect_one_stderr_line(r, c.line_start);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(path("model.json")), "old\n");
  }
  EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"drawing.mxd", "model.json", "not_a_library.so"}));

  // The counterpart to the failures: a usable library named with --plugin is loaded and reads the
  // drawing. The options after the input show that their place on the command line is free.
  const Outcome named = run({"--plugin", VELDER, input, "--quiet", "-o", "-"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(Json::parse(named.out)["read"].boolean());
}

TEST_F(MxdimportTest, OutputFormatComesFromFormatOrExtension) {
  const std::string input = write(good_drawing());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string file;  // empty: standard output
    std::string starts_with;
  };
  // Standard output gets JSON unless --format says otherwise, and it does not matter whether
  // --format comes before or after -o. An extension counts in any case, so "b.SVG" is SVG.
  // --format decides where the extension says nothing, as for ".txt"; against a known extension of
  // another format it is an error, which a test near the end covers.
  const Case cases[] = {
      {"JsonToStdout", {"-o", "-"}, "", "{\n  \"input\": "},
      {"SvgToStdout", {"--format", "svg", "-o", "-"}, "", "<?xml"},
      {"DxfToStdout", {"-o", "-", "--format", "dxf"}, "", "  0\nSECTION\n"},
      {"JsonExtension", {"-o", path("a.json")}, path("a.json"), "{\n  \"input\": "},
      {"SvgExtension", {"-o", path("a.svg")}, path("a.svg"), "<?xml"},
      {"DxfExtension", {"-o", path("a.dxf")}, path("a.dxf"), "  0\nSECTION\n"},
      {"UpperCaseExtension", {"-o", path("b.SVG")}, path("b.SVG"), "<?xml"},
      {"FormatOverAnExtensionNotOurs", {"--format", "json", "-o", path("c.txt")}, path("c.txt"), "{\n  \"input\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // Goes in front of the case's own arguments, so that each table row holds just what it is
    // about.
    args.insert(args.begin(), {"--quiet", input});
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Rows with an empty file name are read from standard output, the others from the file they
    // wrote.
    const std::string written = c.file.empty() ? r.out : read_file(c.file);
    EXPECT_EQ(written.rfind(c.starts_with, 0), 0u) << written.substr(0, 40);
    if (!c.file.empty()) {
      EXPECT_EQ(r.out, "");
    }
  }
  // Compares with the a.json which the JsonExtension row left in the folder, so that row must stay
  // in the table. The model has to be the same in a file and on standard output.
  const Outcome json = run({"--quiet", input, "-o", "-"});
  EXPECT_EQ(json.out, read_file(path("a.json")));
}

// The writers' warnings are about the output, not channel messages: --quiet
// keeps them.
TEST_F(MxdimportTest, DrawingFormatsWarnAboutItemsTheyLeaveOut) {
  const std::string input =
      write(MxdDrawing().circle({}, {0, 0, 0}, std::nan("")).line({}, {0, 0, 0}, {1, 0, 0}).build());
  // The circle without a usable radius is left out, and the sound line beside it still gives the
  // picture something to show, so the status stays 0. The output name has no extension, which is
  // why --format is needed.
  for (const char* format : {"svg", "dxf"}) {
    SCOPED_TRACE(format);
    const Outcome r = run({"--quiet", "--format", format, "-o", path("out"), input});
    EXPECT_EQ(r.status, 0);
    expect_one_stderr_line(r, "mxdimport: " + input + ": warning: circle wx1: radius is NaN, left out");
    EXPECT_FALSE(read_file(path("out")).empty());
  }
}

TEST_F(MxdimportTest, SummaryGoesToStdoutWithoutOutputFile) {
  const Outcome r = run({write(good_drawing())});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("read: yes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("items: 9 "), std::string::npos) << r.out;  // six at the top, three members
  // A run without -o must leave the folder as it was, with the input as its one entry.
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"drawing.mxd"});
}

// The input's name reaches every output as the user sees it in a listing:
// UTF-8 kept, the bytes of an old Windows name read as Windows-1252.
TEST_F(MxdimportTest, InputNameReachesTheOutputsInUtf8) {
  struct Case {
    const char* name;
    std::string file_name;
    std::string shown;
  };
  // In the second row the bytes 0xE4 and 0x80 do not form UTF-8, since 0xE4 would need two
  // continuation bytes and is followed by a letter; they are read as Windows-1252, where they are
  // a-umlaut and the euro sign. The literal is split after \xE4 because a hex escape takes every
  // hex digit that follows, and the "c" of "che" is one.
  const Case cases[] = {
      {"Utf8", "Fl\u00E4che \u20AC\u6A21.mxd", "Fl\u00E4che \u20AC\u6A21.mxd"},
      {"Cp1252", "Fl\xE4" "che \x80.mxd", "Fl\u00E4" "che \u20AC.mxd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The program is given the name in its original bytes; the UTF-8 form in "shown" is used for
    // the expected text alone.
    const std::string input = write(good_drawing(), c.file_name);
    const std::string shown = path(c.shown);
    ASSERT_EQ(run({input, "-o", path("model.json"), "--quiet"}).status, 0);
    EXPECT_EQ(Json::parse(read_file(path("model.json")))["input"].string(), shown);
    ASSERT_EQ(run({input, "-o", path("drawing.svg"), "--quiet"}).status, 0);
    EXPECT_NE(read_file(path("drawing.svg")).find("<title>" + shown + "</title>"), std::string::npos);
    const Outcome summary = run({input, "--quiet"});
    EXPECT_NE(summary.out.find("input: " + shown + "\n"), std::string::npos) << summary.out;
    // The plug-in's message names the file too.
    const Outcome missing = run({path("no " + c.file_name), "-o", "-", "--quiet"});
    // No file with "no " before its name exists, so the read fails and the plug-in's message
    // quotes the path. In the model that path must be converted the same way as the "input" entry.
    const Json messages = Json::parse(missing.out)["messages"];
    ASSERT_EQ(messages.size(), 1u) << missing.out;
    EXPECT_EQ(messages[0]["text"].string(), "Error: Could not open file '" + path("no " + c.shown) + "'\n");
  }
}

// What a person's terminal shows: printable ASCII, tabs and line breaks.
// Held to be counted, the messages are not lost when the plug-in brings
// the program down: they are printed as it dies, which still dies of it.
TEST_F(MxdimportTest, MessagesHeldForTheirCountAreNotLostWhenThePluginCrashes) {
  // The "abort" in the file name makes the misbehaving plug-in read the drawing, with its
  // messages, and then call abort(). All three records carry number 7, so their warnings are the
  // same text and are held to be counted.
  MxdDrawing d;
  for (int i = 0; i < 3; ++i) d.line({.record_num = 7}, {0, 0, 1}, {1, 0, 0});
  const std::string input = write(d.build(), "x_abort.mxd");
  const Outcome r = run({"--plugin", MISBEHAVING_PLUGIN, input, "-o", path("x.dxf")});
  // A death by signal is reported as 128 plus the signal's number. Had the program caught the
  // abort to print its messages and then ended normally, this would be another status.
  EXPECT_EQ(r.status, 128 + SIGABRT);
  // The count proves that the messages were still held when the plug-in aborted: printed one by
  // one as they came, they would be three lines without "(3 times)".
  EXPECT_EQ(r.err, "mxdimport: " + input + ": Warning: expecting zero in z axis (wx7) (3 times)\n");
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"x_abort.mxd"});
}

// Items left out for one reason are one line, however many formats leave
// them out; -v names each, once.
TEST_F(MxdimportTest, ItemsLeftOutForOneReasonAreOneLineWithTheirCount) {
  const double nan = std::nan("");
  MxdDrawing d;
  // Five circles without a usable radius (wx1 to wx5) and a line with a bad end (wx6) are left
  // out; the last line, wx7, is sound and keeps the picture from being empty. Six items share one
  // reason, so the line names three of them and adds "3 more".
  for (int i = 0; i < 5; ++i) d.circle({}, {0, 0, 0}, nan);
  d.line({}, {0, 0, 0}, {nan, 0, 0}).line({}, {0, 0, 0}, {1, 0, 0});
  const std::string input = write(d.build());
  const std::string head = "mxdimport: " + input + ": ";
  const Outcome one = run({"--quiet", "-o", path("a.svg"), input});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.err, head + "warning: 6 items left out: a number that is not finite (circle wx1, circle wx2, "
                            "circle wx3 and 3 more)\n");
  const Outcome each = run({"-v", "-o", path("a.dxf"), input});
  const std::vector<std::string> lines = lines_of(each.err);
  // With -v the shared line gives way to one line for each item, which also says which number is
  // at fault: the radius of a circle, the end x of the line.
  ASSERT_EQ(lines.size(), 6u) << each.err;
  EXPECT_EQ(lines[0], head + "warning: circle wx1: radius is NaN, left out");
  EXPECT_EQ(lines[5], head + "warning: line wx6: end x is NaN, left out");

  // Three formats leave out the same six items, yet the text must equal that of the single run:
  // the warnings are counted for the input, not once for each format.
  const Outcome batch = run({"--quiet", "-d", path("out"), "--format", "svg,dxf,html", input});
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.err, one.err);
  // Goes into the same folder as the run before. The outputs are there already, and the warnings
  // must be given in full all the same.
  const Outcome batch_each = run({"-v", "-d", path("out"), "--format", "svg,dxf,html", input});
  EXPECT_EQ(batch_each.err, each.err);
}

// True when all bytes are printable ASCII, line feed or tab, and so true for empty text. The cast
// makes each byte a number from 0 to 255, so 0x8D is 141 and fails the upper bound. Escape, bell,
// carriage return and DEL (0x7f) fail too.
bool printable_ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 0x20 && c < 0x7f) || c == '\n' || c == '\t';
  });
}

// A layer name and a file name whose only bytes beyond ASCII are C1
// controls (0x8D and 0x81 are controls in Windows-1252 too): the summary and
// every message show each control escaped, the JSON model keeps them exact.
TEST_F(MxdimportTest, ControlCharactersOfNamesReachNeitherStandardOutputNorError) {
  const std::string layer = "R\x1b[31mED\a\r\x8d";
  const std::string file_name = "in\x1b]0;t\a\r\x81.mxd";
  const std::string input =
      write(MxdDrawing().layer(3, layer, 1).line({.layer = 3}, {0, 0, 1}, {1, 0, 1}).build(), file_name);
  const std::string input_shown = path("in\\x1b]0;t\\x07\\x0d");

  const Outcome summary = run({input});
  EXPECT_EQ(summary.status, 0) << summary.err;
  EXPECT_NE(summary.out.find("input: " + input_shown + "\\u0081.mxd\n"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("  3 R\\x1b[31mED\\x07\\x0d\\u008d: 1 item\n"), std::string::npos) << summary.out;
  EXPECT_EQ(summary.err, "mxdimport: " + input_shown + "\\x81.mxd: Warning: expecting zero in z axis (wx1)\n");

  // Puts the same control characters into a failure line, which holds the name twice, once from
  // the program and once inside the plug-in's message. Both places must be escaped.
  const Outcome missing = run({input + "-gone"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "mxdimport: " + input_shown + "\\x81.mxd-gone: cannot open: No such file or directory "
                         "(the plug-in: Error: Could not open file '" + input_shown + "\\x81.mxd-gone')\n");
  for (const Outcome* r : {&summary, &missing}) {
    EXPECT_TRUE(printable_ascii(r->out)) << r->out;
    EXPECT_TRUE(printable_ascii(r->err)) << r->err;
  }

  const Outcome model = run({input, "-o", "-", "--quiet"});
  ASSERT_EQ(model.status, 0) << model.err;
  // Here the escapes are JSON's own, so the name survives exactly: a reader of the model gets the
  // control characters back, as the parsed input path on the next line shows. There the single
  // byte 0x81 has become the character U+0081 in UTF-8.
  EXPECT_NE(model.out.find("\"name\": \"R\\u001b[31mED\\u0007\\r\\u008d\""), std::string::npos) << model.out;
  EXPECT_EQ(Json::parse(model.out)["input"].string(), path("in\x1b]0;t\a\r\u0081.mxd"));
}

// Writes `bytes`, then `num_zeros` zero bytes, into the FIFO at `path` from a
// child process, which ends early once nobody reads the FIFO any more.
pid_t feed(const std::string& path, const std::string& bytes, long long num_zeros) {
  // A child has to do the writing, since opening a FIFO for writing waits until someone opens it
  // for reading: in the test's own process that would block before the program could be started.
  // The parent returns at once with the child's id and must later pass it to end_feeding().
  const pid_t child = fork();
  if (child != 0) return child;
  // Restores the default in case the test process ignores the signal, so that the child dies of
  // its first write after the reader has gone.
  signal(SIGPIPE, SIG_DFL);
  const int fd = open(path.c_str(), O_WRONLY);
  const auto put = [fd](const char* at, std::size_t n) {
    while (n > 0) {
      // A write to a FIFO may take fewer bytes than it was given, so the loop moves on by what was
      // taken until nothing is left.
      const ssize_t written = write(fd, at, n);
      if (written <= 0) _exit(1);
      at += written;
      n -= static_cast<std::size_t>(written);
    }
  };
  if (fd < 0) _exit(1);
  put(bytes.data(), bytes.size());
  static const char zeros[1 << 16] = {};
  // Writes whole blocks of 65536 bytes, so a count that is no multiple of that is rounded up: 1
  // would give 65536 zeros. With 0 the loop does not run and the stream ends after the given
  // bytes.
  for (; num_zeros > 0; num_zeros -= static_cast<long long>(sizeof zeros)) put(zeros, sizeof zeros);
  // _exit and not exit: the child is a copy of the test process and must not run its exit handlers
  // or flush its buffered output a second time.
  _exit(0);
}

// Must be called once for each feed(). The signal does no harm to a child that has already ended,
// because its id stays taken until waitpid() collects it here.
void end_feeding(pid_t feeder) {
  kill(feeder, SIGKILL);  // still waiting for a reader when the program never opened the FIFO
  waitpid(feeder, nullptr, 0);
}

// A stream has no size that bounds its read: one that goes on far beyond the
// limit (a header that promises 4 billion figure records, then zeros, each 64
// of them a record) ends at the limit with one line, and nothing is written;
// by its name or as standard input.
TEST_F(MxdimportTest, StreamThatGoesOnPastTheMemoryLimitEndsThereAndWritesNothing) {
  // The header promises 4294967295 figures, and the drawing is cut off where the figures would
  // begin, so every zero that follows counts as part of a figure record.
  const std::string start = MxdBytes(MxdDrawing().num_figures(0xFFFFFFFFu).build()).truncate(mxd::figures_offset).bytes();
  const std::string fifo = path("endless.mxd");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  constexpr long long limit_mb = 64;
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool from_stdin;
  } cases[] = {
      {"ToAFile", {"-o", path("out.svg")}, false},
      {"Summary", {}, false},
      {"FromStandardInputToAFile", {"-o", path("out.svg")}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight times the limit: 8 x 64 MiB is 512 MiB of zeros, or 8388608 records of 64 bytes. That
    // is well past the limit but still finite, so a program that ignored the limit would come to
    // an end and fail the checks instead of hanging the test. Each case needs its own feeder, as
    // the one before was ended with its run.
    const pid_t feeder = feed(fifo, start, 8 * (limit_mb << 20));
    // From standard input the program is given "-" and the FIFO is opened as its input stream. The
    // error line then names the input "-", not the FIFO.
    const std::string input = c.from_stdin ? "-" : fifo;
    mxdtest::Launch launch;
    launch.args = {"--quiet", "--max-memory", std::to_string(limit_mb), input};
    launch.args.insert(launch.args.end(), c.args.begin(), c.args.end());
    launch.stdin_path = c.from_stdin ? fifo : "";
    launch.stderr_path = path(".stderr");
    const auto started = std::chrono::steady_clock::now();
    const Outcome r = run(launch);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Done before the checks, so that no feeder is left over to write into the FIFO of the next
    // case.
    end_feeding(feeder);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mxdimport: " + input + ": out of memory (the limit is 64 MB; raise it with --max-memory)\n");
    EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"endless.mxd"});
    EXPECT_LT(seconds, 30.0);
    // The program starts as a copy of this test, whose size the kernel counts in too.
    EXPECT_LT(r.peak_resident_bytes, (2 * limit_mb) << 20);
  }
}

// Through a FIFO, without --max-memory, a drawing reads as from its file (the DXF does not name its input).
TEST_F(MxdimportTest, DrawingFromAFifoGivesTheSameOutputAsFromItsFile) {
  const std::string input = write(good_drawing());
  const std::string fifo = path("drawing.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(run({"--quiet", input, "-o", path("from_file.dxf")}).status, 0);
  // The feeder has to be running before the program starts, since opening a FIFO for reading waits
  // for a writer. When the child ends, its end of the FIFO closes, and that is the end of file the
  // reader sees.
  const pid_t feeder = feed(fifo, good_drawing().bytes(), 0);
  const Outcome r = run({"--quiet", fifo, "-o", path("from_fifo.dxf")});
  end_feeding(feeder);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(path("from_fifo.dxf")), read_file(path("from_file.dxf")));
}

TEST_F(MxdimportTest, FailedOutputLeavesNoFileBehindAndKeepsTheOldOne) {
  const std::string input = write(good_drawing());
  fs::create_directory(path("folder.json"));
  fs::create_directory(path("locked"));
  std::ofstream(path("locked/model.json")) << "old\n";
  // Comes after the old model is written into the folder, which would fail afterwards. Without
  // write permission no file can be created in the folder or replaced there, though it can still
  // be listed and read for the checks below.
  fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  // access() says whether the permission really holds this process back. For root it does not, and
  // the FolderNotWritable case is then left out, because its run would succeed.
  const bool can_lock = access(path("locked").c_str(), W_OK) != 0;  // root writes anyway

  struct Case {
    const char* name;
    std::string out;
    std::string line_start;
  };
  // The first two cases work for every user. They fail in different words: a folder under the
  // output's own name cannot be replaced, while in a missing folder nothing can be written to
  // begin with.
  std::vector<Case> cases = {
      {"TargetIsAFolder", path("folder.json"), "mxdimport: cannot replace " + path("folder.json") + ": "},
      {"FolderMissing", path("missing/model.json"), "mxdimport: cannot write " + path("missing/model.json") + ": "},
  };
  if (can_lock)
    cases.push_back({"FolderNotWritable", path("locked/model.json"), "mxdimport: cannot write " + path("locked/model.json")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run({"--quiet", "-o", c.out, input});
    EXPECT_EQ(r.status, 1);
    expect_one_stderr_line(r, c.line_start);
  }
  // No "missing" folder was created to make the output possible, and no half-written file lies
  // beside the one that could not be replaced.
  EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"drawing.mxd", "folder.json", "locked"}));
  EXPECT_TRUE(fs::is_empty(path("folder.json")));
  EXPECT_EQ(folder_entries(path("locked")), std::vector<std::string>{"model.json"});
  EXPECT_EQ(read_file(path("locked/model.json")), "old\n");

  // The second argument sends standard output to /dev/full, where every write fails as on a full
  // disk. The failure must reach the status and standard error, since a cut-off model on standard
  // output would not show it.
  const Outcome full = run({"--quiet", "-o", "-", input}, "/dev/full");
  EXPECT_EQ(full.status, 1);
  expect_one_stderr_line(full, "mxdimport: cannot write to standard output");

  // A good run replaces an old file whole.
  std::ofstream(path("model.json")) << "old\n";
  const Outcome good = run({"--quiet", "-o", path("model.json"), input});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_TRUE(Json::parse(read_file(path("model.json")))["read"].boolean());
  EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"drawing.mxd", "folder.json", "locked", "model.json"}));
}

TEST_F(MxdimportTest, QuietSilencesTheChannelsButKeepsTheirMessages) {
  const std::string good = write(good_drawing());
  const Outcome r = run({"--quiet", "-o", "-", good});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const Json model = Json::parse(r.out);
  // --quiet keeps the warning off standard error, but the model must still hold it.
  ASSERT_EQ(model["messages"].size(), 1u);
  EXPECT_EQ(model["messages"][0]["text"].string(), "Warning: expecting zero in z axis (wx3)\n");

  // The tool's own failure line still shows.
  const std::string bad = write(unreadable_drawing(), "bad.mxd");
  const Outcome failed = run({"--quiet", bad});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "mxdimport: " + bad +
                            ": damaged at byte 0 (0x0): header, mark: not the drawing mark (reader: Invalid file "
                            "format - mark is wrong; the plug-in: This file contains unsupported data and could not "
                            "be read)\n");
  // The summary on standard output lists the plug-in's message after its channel, "error: ", even
  // under --quiet, which is about standard error.
  EXPECT_NE(failed.out.find("error: This file contains unsupported data and could not be read"), std::string::npos);
}

// Each way a read fails is one line on standard error, the host's reason
// first and the plug-in's own message once inside it, with --quiet or
// without; the JSON model keeps the plug-in's message exactly. Run as a
// user who is not root, so that what is closed to users is closed.
TEST_F(MxdimportTest, EveryReadFailureIsOneLineThatGivesThePluginsMessageOnce) {
  std::string why;
  // Gives no user when the test cannot run the program as one; "why" then holds the reason, which
  // the skip at the end passes on.
  const std::optional<uid_t> user = mxdtest::normal_user(why);
  const bool as_root = geteuid() == 0;
  const std::string program = user ? program_for_everyone() : MXDIMPORT;
  const std::string unsupported = "This file contains unsupported data and could not be read";
  const auto could_not_open = [](const std::string& file) { return "Error: Could not open file '" + file + "'"; };

  // Opening and closing the stream is enough to create a file of zero bytes.
  std::ofstream(path("empty.mxd"));
  std::ofstream(path("report.mxd")) << "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj << /Type /Catalog >> endobj\n";
  write(good_drawing(), "closed.mxd");
  chmod(path("closed.mxd").c_str(), 0);
  fs::create_directory(path("locked"));
  write(good_drawing(), "locked/inside.mxd");
  chmod(path("locked/inside.mxd").c_str(), 0644);
  // The folder is closed after the drawing is in it. The drawing itself is readable by everyone,
  // so when it cannot be opened, the folder alone is the cause; closed.mxd beside it tests the
  // opposite.
  chmod(path("locked").c_str(), 0);
  for (const char* readable : {"empty.mxd", "report.mxd"}) chmod(path(readable).c_str(), 0644);
  fs::create_directory(path("out"));
  chmod(path("out").c_str(), 0777);  // where the user could write, were the read to succeed

  struct Case {
    const char* name;
    std::string input;
    std::string reason;   // the host's, after "mxdimport: INPUT: "
    std::string reader;   // the inspector's reader's message, for a file that opens
    std::string message;  // the plug-in's, on its error channel, without its line end
    bool needs_a_user;    // root opens what is closed
  };
  const Case cases[] = {
      {"MissingFile", path("missing.mxd"), "cannot open: No such file or directory", "",
       could_not_open(path("missing.mxd")), false},
      {"FileWithoutPermission", path("closed.mxd"), "cannot open: Permission denied", "",
       could_not_open(path("closed.mxd")), true},
      {"FileInAFolderWithoutPermission", path("locked/inside.mxd"), "cannot open: Permission denied", "",
       could_not_open(path("locked/inside.mxd")), true},
      {"EmptyFile", path("empty.mxd"), "empty file", "stream found dead while skipping data", unsupported, false},
      {"PdfRenamedMxd", path("report.mxd"), "not a WinMAX drawing (it looks like a PDF document)",
       "read_string expecting null terminator", unsupported, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a user to run as, the two cases that depend on permissions would succeed in opening
    // the file, so they are passed over here and the test is marked as skipped at the end.
    if (c.needs_a_user && !user) continue;
    // The "reader: " part appears when the file could be opened and read. For the empty file the
    // line ends in "empty file (reader: stream found dead while skipping data; the plug-in: ...)";
    // for a missing file the bracket holds the plug-in's message alone.
    const std::string line = "mxdimport: " + c.input + ": " + c.reason + " (" +
                             (c.reader.empty() ? "" : "reader: " + c.reader + "; ") + "the plug-in: " + c.message + ")";
    // Four ways to run on the same input: the summary, the same with --quiet, an output file and
    // the JSON on standard output. Each must give the very same single line.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {c.input}, {"--quiet", c.input}, {"-o", path("out/new.svg"), c.input}, {"-o", "-", c.input}}) {
      mxdtest::Launch launch;
      launch.program = program;
      // Only root can start a program as another user. Any other user already meets the closed
      // files as they are and runs the program as itself.
      launch.user = as_root ? user : std::nullopt;
      launch.args = args;
      launch.stderr_path = path(".stderr");
      const Outcome r = run(launch);
      EXPECT_EQ(r.status, 1) << args.front();
      EXPECT_EQ(r.err, line + "\n") << args.front();
      // The first list has a single argument, so args[1] may be looked at only once the first one
      // is known to be "-o"; the && sees to that.
      if (args.front() == "-o" && args[1] == "-") {
        const Json model = Json::parse(r.out);
        ASSERT_EQ(model["messages"].size(), 1u);
        EXPECT_EQ(model["messages"][0]["channel"].string(), "error");
        EXPECT_EQ(model["messages"][0]["text"].string(), c.message + "\n");
      }
    }
    EXPECT_TRUE(fs::is_empty(path("out")));
  }
  // With mode 0 a user other than root could neither list the folder nor delete the drawing in it.
  chmod(path("locked").c_str(), 0755);
  // Comes last so that the cases that need no user have been checked by then. A failure among them
  // still counts as a failure of the test.
  if (!user) GTEST_SKIP() << "the files closed to users not checked: " << why;
}

// A drawing of twelve hatch lines, three point sets and a line off the
// plane: on standard error each message once with its count, the program
// and the input first; -v each one each time; -q none. The model keeps
// every one as the plug-in gave it, in order, whatever is printed.
MxdBytes drawing_of_many_unsupported_figures() {
  // Sixteen records in all, 1 + 12 + 3, with one message each: the line starts at z = 1, off the
  // plane, and the other fifteen are kinds of figure that are not supported.
  MxdDrawing d;
  d.line({}, {0, 0, 1}, {1, 0, 0});
  for (int i = 0; i < 12; ++i) d.figure({.type = mxd::HATCHLINE});
  for (int i = 0; i < 3; ++i) d.figure({.type = mxd::POINTS});
  return d.build();
}

TEST_F(MxdimportTest, IdenticalMessagesArePrintedOnceWithTheirCountAndVerbosePrintsEach) {
  const std::string input = write(drawing_of_many_unsupported_figures());
  const std::string head = "mxdimport: " + input + ": ";
  const Outcome grouped = run({"-o", "-", input});
  EXPECT_EQ(grouped.status, 0);
  // The lines stand in the order in which each text first came. The warning, which came once, has
  // no count after it.
  EXPECT_EQ(grouped.err, head + "Warning: expecting zero in z axis (wx1)\n" +
                             head + "Unsupported figure type (HATCHLINE) (12 times)\n" +
                             head + "Unsupported figure type (POINTS) (3 times)\n");
  const Json model = Json::parse(grouped.out);
  ASSERT_EQ(model["messages"].size(), 16u);
  // Collects what -v has to print: the messages of the model, in their order, each with the
  // program and the input before it. The texts bring their own line ends.
  std::string each;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::string text = model["messages"][i]["text"].string();
    // Index 0 is the line's warning, 1 to 12 are the hatch lines and 13 to 15 the point sets.
    EXPECT_EQ(text, i == 0 ? "Warning: expecting zero in z axis (wx1)\n"
                    : i <= 12 ? "Unsupported figure type (HATCHLINE)\n"
                              : "Unsupported figure type (POINTS)\n")
        << i;
    EXPECT_EQ(model["messages"][i].keys(), (std::vector<std::string>{"channel", "text"}));
    each += head + text;
  }

  // "--verb" is as short as the name may get here, since "--ver" is the start of --version too.
  for (const char* verbose : {"-v", "--verbose", "--verb"}) {
    SCOPED_TRACE(verbose);
    const Outcome r = run({verbose, "-o", "-", input});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, each);
    // The model is the same text whether the messages are printed grouped, one by one or not at
    // all.
    EXPECT_EQ(r.out, grouped.out);
  }
  const Outcome quiet = run({"-q", "-o", "-", input});
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, grouped.out);
  // Held for the end of the input, they still come before the line that
  // says what failed.
  const Outcome strict = run({"--strict", input, "-o", path("out.svg")});
  EXPECT_EQ(strict.status, 3);
  const std::vector<std::string> lines = lines_of(strict.err);
  ASSERT_EQ(lines.size(), 4u) << strict.err;
  // Three grouped messages, then this line as the fourth. 12 hatch lines and 3 point sets make 15;
  // the line off the plane was warned about but did not fail.
  EXPECT_EQ(lines[3], head + "15 items failed: 15 unsupported figures");
}

// --opt=value, --opt value, attached short values, bundles and shortened
// names all mean the same run.
TEST_F(MxdimportTest, OptionsTakeEveryFormGetoptKnows) {
  const std::string good = write(good_drawing());
  const Outcome plain = run({"--quiet", "--format", "svg", "--layers", "3", "-o", "-", good});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // The same run in three spellings. "-o-" and "-qo-" carry the value "-" attached, "-qo" takes it
  // from the next word, "--form" is short for --format, and the input may stand first, last or
  // after "--".
  const std::vector<std::vector<std::string>> forms = {
      {"--quiet", "--format=svg", "--layers=3", "-o-", good},
      {good, "--form=svg", "--layers", "3", "-qo", "-"},
      {"-qo-", "--format", "svg", "--layers", "3", "--", good},
  };
  for (const auto& args : forms) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, plain.out);
  }

  // After --, a name that starts with a dash is the input.
  const fs::path before = fs::current_path();
  // The test moves into its folder so that the input can be named "-x.mxd"; a full path would
  // start with a slash and prove nothing. The program inherits the folder, so "x.json" lands there
  // too. The old folder is restored before the checks, as it belongs to the whole test process.
  fs::current_path(dir_);
  good_drawing().write_file("-x.mxd");
  const Outcome dashed = run({"-q", "-o", "x.json", "--", "-x.mxd"});
  fs::current_path(before);
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_EQ(Json::parse(read_file(path("x.json")))["input"].string(), "-x.mxd");
}

TEST_F(MxdimportTest, OptionThatShapesNoneOfTheFormatsIsAWarningAndTheOutputIsWritten) {
  const std::string good = write(good_drawing());
  // An option that does nothing for the chosen output is a warning, one line for each option, with
  // status 0. The lines do not name the input, because they are about the command line, and
  // --quiet does not silence them. PaperOnPdf is the contrast: there --paper has an effect and
  // nothing is said.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"PaperOnPng", {"-q", "--paper", "A4", "-o", path("x.png"), good}, "mxdimport: warning: --paper has no effect on PNG\n"},
      {"PaperOnPdf", {"-q", "--paper", "A4", "-o", path("x.pdf"), good}, ""},
      {"SizeAndMonoOnSvg", {"-q", "--size=64", "--mono", "-o", path("x.svg"), good},
       "mxdimport: warning: --size has no effect on SVG\nmxdimport: warning: --mono has no effect on SVG\n"},
      {"LayersOnTheSummary", {"-q", "--layers", "3", good}, "mxdimport: warning: --layers has no effect on the summary\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(fs::is_regular_file(path("x.png")));
  EXPECT_TRUE(fs::is_regular_file(path("x.svg")));
}

TEST_F(MxdimportTest, DrawingOptionsThatCannotBeMetAreUsageErrors) {
  const std::string input = write(good_drawing());
  const std::string out = path("out.svg");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string line;
  };
  // Some limits follow from others. A margin of 105 on both sides uses up all 210 mm of A4's
  // width, and 25 twice uses up the 50 mm of the 200x50 paper. For 6000x1.1 each side lies within
  // the general bounds, but a page that long must be at least 2.12 mm wide.
  const Case cases[] = {
      {"EmptyLayerEntry", {"--layers", "1,,WALLS"}, "--layers '1,,WALLS' has an empty entry"},
      {"LayerNumberOutOfRange", {"--layers", "256"}, "--layers: layer number 256 is out of range (0-255)"},
      {"LayersTwice", {"--layers", "1", "--layers", "2"}, "option '--layers' given twice"},
      {"FitPageAndFitScale", {"--paper", "fit", "--scale", "fit"}, "--scale fit needs a paper to fit"},
      {"FitScaleOnTheDefaultPage", {"--scale", "fit"}, "--scale fit needs a paper to fit"},
      {"BothOrientations", {"--paper", "A4", "--portrait", "--landscape"}, "--portrait and --landscape together"},
      {"OrientationOfTheFitPage", {"--landscape"}, "--landscape needs a paper"},
      {"UnknownPaper", {"--paper", "A5"}, "unknown paper 'A5'"},
      {"PaperOfNoSize", {"--paper", "0x297"},
       "--paper 0x297 is outside 1.06 to 381000000 mm a side (what a PDF page can be)"},
      {"PaperBeyondAnyPdfPage", {"--paper", "4e8x100"}, "--paper 4e8x100 is outside 1.06 to 381000000 mm a side"},
      {"PaperTooNarrowForItsLength", {"--paper", "6000x1.1"},
       "--paper 6000x1.1 is too narrow for a PDF page 6000 mm long (at least 2.12 mm)"},
      {"ScaleWithoutRatio", {"--scale", "50"}, "unknown scale '50' (1:N or fit)"},
      {"ScaleOfZero", {"--scale", "1:0"}, "unknown scale '1:0'"},
      {"ScaleThatMakesADot", {"--scale", "1:1e300"}, "--scale 1:1e300 is outside 1:1000000 to 1000000:1"},
      {"ScaleThatOutgrowsAnyPage", {"--scale", "1e300:1"}, "--scale 1e300:1 is outside 1:1000000 to 1000000:1"},
      {"NegativeMargin", {"--margin", "-1"}, "--margin needs millimetres, not '-1'"},
      {"MarginOfMetres", {"--margin", "1e9"}, "--margin 1e9 is outside 0 to 500 mm"},
      {"MarginThatFillsThePaper", {"--paper", "A4", "--margin", "105"},
       "--margin 105 leaves no room on A4 paper (210 x 297 mm)"},
      {"MarginThatFillsAPaperOfTheList", {"--paper", "A4,200x50", "--margin", "25"},
       "--margin 25 leaves no room on 200x50 paper (200 x 50 mm)"},
      {"FitInAListOfPapers", {"--paper", "A4,fit"}, "--paper 'A4,fit': fit is a value on its own, not one of a list"},
      {"FitInAListOfScales", {"--scale", "FIT,1:2"}, "--scale 'FIT,1:2': fit is a value on its own, not one of a list"},
      {"EmptyScaleEntry", {"--scale", "1:1,,1:2"}, "--scale '1:1,,1:2' has an empty entry"},
      {"EmptyPaperEntry", {"--paper", "A4,"}, "--paper 'A4,' has an empty entry"},
      {"UnknownScaleInAList", {"--scale", "1:1, 1/2"}, "unknown scale '1/2' (1:N or fit)"},
      {"ScaleOfAListBeyondTheBounds", {"--scale", "1:1,1:1e300"}, "--scale 1:1e300 is outside 1:1000000 to 1000000:1"},
      {"TitleWithoutItsBlock", {"--title", "Plate"}, "--title needs --title-block, which shows it"},
      {"NoPixels", {"--size", "0"}, "--size 0 is outside 1 to 8192 pixels (a picture of at most 256 MiB)"},
      {"MorePixelsThanTheBound", {"--size", "32767"}, "--size 32767 is outside 1 to 8192 pixels"},
      {"MorePixelsThanANumber", {"--size", std::string(400, '9')}, "--size 999"},
      {"FractionalPixels", {"--size", "10.5"}, "--size needs a whole number of pixels, not '10.5'"},
      {"UnknownDxfVersion", {"--dxf-version", "14"}, "unknown DXF version '14' (12 or 2000)"},
      {"OptionWithoutValue", {"--margin"}, "option '--margin' needs a value (millimetres)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-o", out};
    // This case runs without an input, and the missing value must still be what is reported, not
    // the missing file. The name is turned into a std::string because two char pointers would be
    // compared by address.
    if (std::string(c.name) != "OptionWithoutValue") args.push_back(input);
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run(args);
    // Only the start of the first line is compared, so a row may give a shortened text, as the one
    // with 400 digits does.
    expect_usage_error(r, "mxdimport: " + c.line);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"drawing.mxd"});

  // All drawing options together are accepted for one output. The values also show what is
  // tolerated: a space after the comma, a layer name in lower case and a capital X in the paper
  // size. Some of the options do not shape SVG, so only the status is checked.
  const Outcome every = run({"--quiet", "-o", out, input, "--layers", "3, hidden", "--all-layers", "--paper", "210X297",
                             "--scale", "fit", "--landscape", "--margin", "0", "--mono", "--size", "8192",
                             "--transparent", "--dxf-version", "2000", "--title-block", "--title", "T",
                             "--scale-label"});
  EXPECT_EQ(every.status, 0) << every.err;

  // The bounds themselves are taken, in PDF and PNG.
  const std::vector<std::string> at_the_bounds[] = {
      {"--size", "1", "--margin", "500", "--scale", "1:1000000"},
      {"--size", "8192", "--margin", "0", "--scale", "1000000:1"},
      {"--paper", "381000000x100000", "--scale", "fit", "--margin", "500"},
      {"--paper", "1.06x1.06", "--margin", "0", "--scale", "1:1000000"},
  };
  // The other side of the errors above: a size of 1 and of 8192, margins of 0 and 500, both ends
  // of the scale, and the smallest and largest paper side must all pass. Each set is run for PDF
  // and PNG, though --paper does nothing for PNG, so again the status is what counts.
  for (const std::vector<std::string>& bounds : at_the_bounds) {
    for (const char* picture : {"out.pdf", "out.png"}) {
      SCOPED_TRACE(bounds[0] + " " + bounds[1] + " " + picture);
      std::vector<std::string> args = {"--quiet", "-o", path(picture), input};
      args.insert(args.end(), bounds.begin(), bounds.end());
      const Outcome r = run(args);
      EXPECT_EQ(r.status, 0) << r.err;
    }
  }
}

// good_drawing: WALLS (3) is on, HIDDEN (4) is off, wx9 has no layer.
TEST_F(MxdimportTest, LayerListKeepsThoseLayersInSvgAndDxfAndWarnsAboutTheRest) {
  const std::string input = write(good_drawing());
  for (const char* format : {"svg", "dxf"}) {
    SCOPED_TRACE(format);
    const std::string out = path(std::string("out.") + format);
    // "hidden" matches the layer HIDDEN whatever the case. 9 and "Doors" match nothing, and each
    // gets its own warning in the order of the list, but one match is enough for the output to be
    // written with status 0.
    const Outcome r = run({"--quiet", input, "-o", out, "--layers", "hidden,9,Doors"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "mxdimport: " + input + ": warning: no layer 9 in the drawing\nmxdimport: " + input +
                         ": warning: no layer named 'Doors' in the drawing\n");
    const std::string written = read_file(out);
    EXPECT_NE(written.find("HIDDEN"), std::string::npos);
    EXPECT_EQ(written.find("WALLS"), std::string::npos) << written;
    // An item without a layer cannot be on a chosen one, so any layer list leaves it out.
    EXPECT_EQ(written.find("wx9"), std::string::npos);
  }
  // Named, the layer that is off is drawn.
  EXPECT_NE(read_file(path("out.svg")).find("data-layer-name=\"HIDDEN\">"), std::string::npos);
  // --all-layers draws the layers that are off as well, so no part of the picture may be switched
  // off with display="none".
  const Outcome all = run({"--quiet", input, "-o", path("all.svg"), "--all-layers"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(read_file(path("all.svg")).find("display=\"none\""), std::string::npos);
}

// A layer list that leaves nothing to draw writes no blank page: a single
// run is refused, a batch leaves the input not written, with the reason.
TEST_F(MxdimportTest, LayerListThatLeavesNothingToDrawWritesNothing) {
  const std::string input = write(good_drawing());
  std::ofstream(path("old.pdf")) << "old\n";
  for (const char* out : {"old.pdf", "new.png", "new.svg", "new.dxf", "new.html"}) {
    SCOPED_TRACE(out);
    const Outcome r = run({"--quiet", input, "-o", path(out), "--layers", "99"});
    // Status 2 as for a usage error, but without the line that points to --help. The warning about
    // the unknown layer comes first and the refusal after it.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "mxdimport: " + input + ": warning: no layer 99 in the drawing\nmxdimport: " + input +
                         ": no item is on the chosen layers\n");
  }
  EXPECT_EQ(read_file(path("old.pdf")), "old\n");
  EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"drawing.mxd", "old.pdf"}));
  // JSON is the whole model, which no layer list shapes.
  EXPECT_EQ(run({"--quiet", input, "-o", path("model.json"), "--layers", "99"}).status, 0);

  const Outcome batch = run({"--quiet", "-d", path("out"), "--format", "dxf,pdf", "--layers", "99", input});
  // In a batch the same choice of layers gives status 1, not 2. The input gets its line on
  // standard output, with all nine items counted as read, followed by one line for each output
  // that was not written.
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(lines_of(batch.out)[0], input + ": not written, 9 items");
  EXPECT_EQ(lines_of(batch.out)[1], "  " + path("out/drawing.dxf") + " not written: no item is on the chosen layers");
  EXPECT_NE(batch.err.find("mxdimport: " + input + ": " + path("out/drawing.dxf") +
                           " not written: no item is on the chosen layers"),
            std::string::npos)
      << batch.err;
  // The lock file is the batch's own and remains. There is no manifest beside it, as there is in
  // the paper test below where some outputs were written.
  EXPECT_EQ(folder_entries(path("out")), std::vector<std::string>{".mxdimport-manifest.lock"});
}

// The paper is named as it was given, and which way it was turned.
TEST_F(MxdimportTest, PaperThatDoesNotFitIsNamedAsGivenWithItsTurn) {
  const std::string input = write(good_drawing());
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--paper", "20x10"}, "does not fit 20x10 paper either way within its 1 mm margins"},
      {{"--paper", "20x10", "--portrait"}, "does not fit 20x10 paper turned to portrait (10 x 20 mm) within"},
      {{"--paper", "20x10", "--landscape"}, "does not fit 20x10 paper (landscape) within"},
      {{"--paper", "50x80,20x10", "--landscape"},
       "does not fit 50x80 paper turned to landscape (80 x 50 mm) or 20x10 paper (landscape) within"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    // The scale of 10:1 makes the drawing too large for every paper in the table, even 50x80, so
    // each case ends in the message whose wording is tested. A list of papers has to name each of
    // them, with the turn it was given.
    std::vector<std::string> args = {"--quiet", input, "-o", path("out.pdf"), "--margin", "1", "--scale", "10:1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    // Searched for inside the line and not at its start, because the message begins with the size
    // of the drawing.
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(MxdimportTest, PdfAndPngComeFromTheExtensionAndRepeatByteForByte) {
  const std::string input = write(good_drawing());
  const struct timespec times[2] = {{1704164645, 0}, {1704164645, 0}};  // 2024-01-02 03:04:05 UTC
  // Sets both times of the input to a fixed moment in the past, so that a date found in the PDF
  // can only come from the file and not from the clock.
  ASSERT_EQ(utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
  for (const char* name : {"a.pdf", "b.PNG"}) {
    SCOPED_TRACE(name);
    const Outcome first = run({"--quiet", input, "-o", path(name)});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const std::string bytes = read_file(path(name));
    // The first letter of the name tells the two rounds apart, "a" for PDF and "b" for PNG. The
    // capital extension of b.PNG is part of the test.
    EXPECT_EQ(bytes.rfind(name[0] == 'a' ? "%PDF-" : "\x89PNG\r\n", 0), 0u);
    // The name "again" has no extension, so the first try is refused with status 2; with --format
    // the same name is accepted. The bytes must then equal the first file's, so neither the
    // output's name nor the moment of the run may enter them.
    const Outcome again = run({"--quiet", input, "-o", path("again")});
    EXPECT_EQ(again.status, 2) << "no extension";
    const Outcome second = run({"--quiet", input, "--format", name[0] == 'a' ? "pdf" : "png", "-o", path("again")});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(read_file(path("again")), bytes);
  }
  EXPECT_NE(read_file(path("a.pdf")).find("/CreationDate (D:20240102030405Z)"), std::string::npos)
      << "dated by the input, not by the run";
}

TEST_F(MxdimportTest, DrawingThatDoesNotFitThePaperExitsWithTwoAndWritesNothing) {
  const std::string input = write(good_drawing());
  std::ofstream(path("old.pdf")) << "old\n";
  const Outcome r = run({"--quiet", input, "-o", path("old.pdf"), "--paper", "10x10", "--margin", "1"});
  EXPECT_EQ(r.status, 2);
  expect_one_stderr_line(r, "mxdimport: " + input + ": the drawing is ");
  EXPECT_NE(r.err.find("does not fit 10x10 paper either way within its 1 mm margins"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(path("old.pdf")), "old\n");
  EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"drawing.mxd", "old.pdf"}));

  const Outcome scaled = run({"--quiet", input, "-o", path("new.pdf"), "--paper", "10x10", "--margin", "1", "--scale", "1:10"});
  EXPECT_EQ(scaled.status, 0) << scaled.err;

  // In a batch the formats the drawing allows are still written, and the
  // input is partly written, the reason under its name.
  const Outcome batch = run({"--quiet", "-d", path("out"), "--format", "dxf,pdf,svg", "--paper", "10x10", "--margin",
                             "1", "--report", path("report.json"), input});
  // Status 1 although two of the three formats were written: one missing output is enough.
  EXPECT_EQ(batch.status, 1);
  const std::vector<std::string> lines = lines_of(batch.out);
  ASSERT_GE(lines.size(), 2u) << batch.out;
  EXPECT_EQ(lines[0], input + ": partly written, 9 items, 2 of 3 outputs");
  // Why on a line of its own, from the page's own words.
  EXPECT_EQ(lines[1].rfind("  " + path("out/drawing.pdf") + " not written: the drawing is ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("does not fit 10x10 paper"), std::string::npos) << lines[1];
  EXPECT_NE(batch.err.find("mxdimport: " + input + ": " + path("out/drawing.pdf") + " not written: the drawing is "),
            std::string::npos)
      << batch.err;
  EXPECT_NE(batch.err.find("does not fit 10x10 paper"), std::string::npos) << batch.err;
  // The PDF is absent and the other two are there. Since something was written, the folder now
  // holds a manifest beside the lock file.
  EXPECT_EQ(folder_entries(path("out")),
            (std::vector<std::string>{".mxdimport-manifest", ".mxdimport-manifest.lock", "drawing.dxf", "drawing.svg"}));
  const Json report = Json::parse(read_file(path("report.json")));
  const Json& entry = report["inputs"][0];
  EXPECT_EQ(entry["status"].string(), "partly written");
  const Json& outputs = entry["outputs"];
  ASSERT_EQ(outputs.size(), 3u);
  const char* formats[] = {"dxf", "pdf", "svg"};
  // The report lists the outputs in the order given to --format, the PDF included though it was
  // not written. Index 1 is the PDF, the one output that is not in place.
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(formats[i]);
    EXPECT_EQ(outputs[i]["path"].string(), path("out/drawing.") + formats[i]);
    EXPECT_EQ(outputs[i]["format"].string(), formats[i]);
    EXPECT_EQ(outputs[i]["in_place"].boolean(), i != 1);
    EXPECT_TRUE(outputs[i]["sheet"].is_null()) << "no PDF, no sheet";
  }
  // A written output has a null reason; the PDF's reason carries the same words as the line on
  // standard error.
  EXPECT_TRUE(outputs[0]["reason"].is_null());
  EXPECT_NE(outputs[1]["reason"].string().find("does not fit 10x10 paper"), std::string::npos);

  // When the drawing keeps out every format, nothing is written.
  const Outcome none = run({"--quiet", "-d", path("none"), "--format", "pdf", "--paper", "10x10", "--margin", "1", input});
  // The status is 1 as for the partly written input, so it does not tell the two apart; the first
  // line on standard output does.
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(lines_of(none.out)[0], input + ": not written, 9 items");
  EXPECT_EQ(folder_entries(path("none")), std::vector<std::string>{".mxdimport-manifest.lock"});
}

}  // namespace

namespace {

// A folder without -d and a --format against OUT's extension are said at
// once, and nothing is written.
TEST_F(MxdimportTest, WhatTheCommandLineWouldGetWrongIsAUsageError) {
  const std::string input = write(good_drawing());
  fs::create_directory(path("drawings"));
  // Both commands could be guessed at, but are refused: a folder as the input without -d, and an
  // extension and a --format that name different formats. Neither the extension nor the option
  // wins over the other.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {"FolderWithoutOutdir", {path("drawings")},
       "mxdimport: '" + path("drawings") + "' is a folder: to convert the drawings in a folder, give -d OUTDIR"},
      {"FormatAgainstExtension", {input, "-o", path("x.dxf"), "--format", "pdf"},
       "mxdimport: -o " + path("x.dxf") + " names a dxf file, but --format says pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.line + "\nTry 'mxdimport --help'.\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(path("x.dxf")));
}

TEST_F(MxdimportTest, VersionNamesTheProgramThePlugInAndThePictureLibraries) {
  const Outcome r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = lines_of(r.out);
  // One line each for the program, the plug-in, the PDF libraries and the PNG library. Only the
  // beginnings, and for HarfBuzz the name, are checked, since the version numbers change with the
  // libraries the program is built with.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0].rfind("mxdimport (velder) ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("plug-in: velder (WinMAX) from ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("PDF: libdeflate v", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find(", HarfBuzz "), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].rfind("PNG: cairo ", 0), 0u) << lines[3];
}

}  // namespace
