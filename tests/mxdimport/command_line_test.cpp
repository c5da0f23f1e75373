// The command line, the output targets and the text for standard error as
// functions, apart from the program.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.h"
#include "convert/model/content_hash.h"
#include "input_lines.h"
#include "convert/text/terminal_text.h"
#include "output_file.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using mxd::Format;
using mxd::Options;
using mxd::parse_command_line;

// The message of the usage error that `args` give, or "accepted".
std::string refusal_of(const std::vector<std::string>& args) {
  // Parses for the refusal alone: the options are dropped, and an exception other than UsageError
  // passes through and fails the calling test. Tables below compare the returned text with a
  // message in full, so a change of wording shows up here as a failure.
  try {
    parse_command_line(args);
  } catch (const mxd::UsageError& e) {
    return e.what();
  }
  return "accepted";
}

// The form is fixed as --thumbnail SIZE FILE OUT, and the parser itself fills in what a caller of
// this form does not say: PNG, one writer thread and quiet.
TEST(ParseCommandLine, ThumbnailIsAPngOfTheSizeOnOneThread) {
  const Options o = parse_command_line({"--thumbnail", "128", "a.mxd", "-x.png"});
  EXPECT_TRUE(o.thumbnail);
  EXPECT_EQ(o.formats, std::vector<Format>{Format::kPng});
  EXPECT_EQ(o.drawing.picture.size_pixels, 128);
  EXPECT_EQ(o.drawing.writing.threads, 1u);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.input, "a.mxd");
  EXPECT_EQ(o.output, "-x.png");  // a file manager's name, never an option
}

// Each line breaks the fixed form in one way: OUT missing, an option after it, an option before
// it, a size of 0, an empty input name. The wording is left open here; the message for the
// --thumbnail=128 spelling is pinned in RefusesEveryMistakeWithItsOwnMessage.
TEST(ParseCommandLine, ThumbnailTakesNoOtherOption) {
  EXPECT_NE(refusal_of({"--thumbnail", "128", "a.mxd"}), "accepted");
  EXPECT_NE(refusal_of({"--thumbnail", "128", "a.mxd", "b.png", "--threads", "8"}), "accepted");
  EXPECT_NE(refusal_of({"-d", "out", "--thumbnail", "128", "a.mxd", "b.png"}), "accepted");
  EXPECT_NE(refusal_of({"--thumbnail", "0", "a.mxd", "b.png"}), "accepted");
  EXPECT_NE(refusal_of({"--thumbnail", "128", "", "b.png"}), "accepted");
}

// A case states its words and the Options they must give. The loop at the end compares eight
// fields, help among them, so a case that sets some other field of Options checks nothing until an
// expectation for it is added there.
TEST(ParseCommandLine, TakesEveryOptionInAnyOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Options expected;
  };
  // Builds an expected value inside the table: it starts from default Options and lets the case
  // set what its words change. Fields the case leaves alone thereby stand for "still at the
  // default", so an option that wrongly touches a second compared field is caught too.
  auto options = [](auto&& fill) {
    Options o;
    fill(o);
    return o;
  };
  const Case cases[] = {
      {"InputOnly", {"a.mxd"}, options([](Options& o) { o.input = "a.mxd"; })},
      {"Everything",
       {"--plugin", "lib.so", "--format", "SVG", "-o", "out", "--strict", "--quiet", "a.mxd"},
       options([](Options& o) {
         o.plugin = "lib.so";
         o.formats = {Format::kSvg};
         o.output = "out";
         o.strict = o.quiet = true;
         o.input = "a.mxd";
       })},
      {"InputFirst", {"a.mxd", "-o", "-", "--format", "dxf"}, options([](Options& o) {
         o.input = "a.mxd";
         o.output = "-";
         o.formats = {Format::kDxf};
       })},
      {"DashAloneIsAnInput", {"-"}, options([](Options& o) { o.input = "-"; })},
      {"AfterDoubleDashOptionsAreInputs", {"--quiet", "--", "--strict"}, options([](Options& o) {
         // --quiet stands before the double dash and counts as an option; --strict stands after it
         // and is the input's name, so strict keeps its default.
         o.quiet = true;
         o.input = "--strict";
       })},
      {"OutputMayLookLikeAnOption", {"-o", "--quiet", "a.mxd"}, options([](Options& o) {
         // An option that needs a value takes the next word whatever it looks like. Here --quiet
         // becomes the output's name, quiet stays unset and a.mxd is left as the input.
         o.output = "--quiet";
         o.input = "a.mxd";
       })},
      {"ValuesAfterEquals", {"--plugin=lib.so", "--format=svg", "a.mxd", "-o-"}, options([](Options& o) {
         // -o- is -o with the value "-" attached, which means the same as the two words -o and -.
         o.plugin = "lib.so";
         o.formats = {Format::kSvg};
         o.output = "-";
         o.input = "a.mxd";
       })},
      {"ValueAfterEqualsMayHoldAnEquals", {"--plugin=a=b.so", "a.mxd"}, options([](Options& o) {
         // The word is split at its first equals sign, so --plugin=a=b.so gives the value a=b.so.
         o.plugin = "a=b.so";
         o.input = "a.mxd";
       })},
      {"ShortenedLongNames", {"--plug", "lib.so", "--form=json", "--str", "-o", "x", "a.mxd"}, options([](Options& o) {
         // A long name may be cut short as long as one option alone begins that way: --plug is
         // --plugin, --form is --format and --str is --strict. The cut --p fits three options and
         // is refused as ambiguous, so a new option that shares one of these beginnings would
         // break this case.
         o.plugin = "lib.so";
         o.formats = {Format::kJson};
         o.strict = true;
         o.output = "x";
         o.input = "a.mxd";
       })},
      {"ShortFlagsAndAnAttachedValue", {"-qoout.json", "a.mxd"}, options([](Options& o) {
         // q takes no value, so reading goes on to the o in the same word, and o takes all that
         // remains of it: -qoout.json is -q and -o out.json.
         o.quiet = true;
         o.output = "out.json";
         o.input = "a.mxd";
       })},
      {"Verbose", {"a.mxd", "--verbose"}, options([](Options& o) {
         o.verbose = true;
         o.input = "a.mxd";
       })},
      {"VerboseShort", {"-v", "a.mxd"}, options([](Options& o) {
         o.verbose = true;
         o.input = "a.mxd";
       })},
      {"QuietShort", {"-q", "a.mxd"}, options([](Options& o) {
         o.quiet = true;
         o.input = "a.mxd";
       })},
      {"AfterDoubleDashADashedNameIsTheInput", {"-q", "--", "-x.mxd"}, options([](Options& o) {
         o.quiet = true;
         o.input = "-x.mxd";
       })},
  };
  // The case's name goes into the trace, because a failed expectation would otherwise show two
  // values without saying which row of the table they belong to.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Options got = parse_command_line(c.args);
    EXPECT_FALSE(got.help);
    EXPECT_EQ(got.plugin, c.expected.plugin);
    EXPECT_EQ(got.formats, c.expected.formats);
    EXPECT_EQ(got.output, c.expected.output);
    EXPECT_EQ(got.strict, c.expected.strict);
    EXPECT_EQ(got.quiet, c.expected.quiet);
    EXPECT_EQ(got.verbose, c.expected.verbose);
    EXPECT_EQ(got.input, c.expected.input);
  }
}

// The eight rows are spellings of one command: folder out, four jobs, one input a. They differ in
// whether a value is attached, follows an equals sign or is the next word, and in where the
// options stand relative to the input.
TEST(ParseCommandLine, TakesABatchValueInEveryFormGetoptKnows) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"Separate", {"-d", "out", "-j", "4", "a"}},
      {"Attached", {"-dout", "-j4", "a"}},
      {"LongSeparate", {"-d", "out", "--jobs", "4", "a"}},
      {"LongAfterEquals", {"-d", "out", "--jobs=4", "a"}},
      {"Shortened", {"-d", "out", "--job=4", "a"}},
      {"InABundle", {"-nqj4", "-d", "out", "a"}},
      {"BundleEndingInAValue", {"-nqj", "4", "-d", "out", "a"}},
      {"OptionsAfterTheInput", {"a", "-d", "out", "-j4", "-nq"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With -d the operands are read from the list inputs, where the tests of a single conversion
    // read input.
    const Options o = parse_command_line(c.args);
    EXPECT_EQ(o.output_dir, "out");
    EXPECT_EQ(o.jobs, 4u);
    EXPECT_EQ(o.inputs, std::vector<std::string>{"a"});
  }
  // In -nqj4 the flags n and q are read one by one, then j takes the rest of the word, 4, as its
  // value. The flags are checked apart from the loop because several of its rows do not give them.
  const Options bundled = parse_command_line({"-nqj4", "-d", "out", "a"});
  EXPECT_TRUE(bundled.dry_run);
  EXPECT_TRUE(bundled.quiet);
  EXPECT_FALSE(parse_command_line({"-d", "out", "a"}).dry_run);
  EXPECT_TRUE(parse_command_line({"-d", "out", "--dry-run", "a"}).dry_run);
}

TEST(ParseCommandLine, KeepsTheOrderOfInputsAndTakesWhatFollowsADoubleDashAsThem) {
  // The first double dash ends the options and is itself dropped; what follows is taken word for
  // word. So --strict is a file name and leaves strict unset, and the second double dash is an
  // input like the others, while --quiet, standing between two inputs before it, still counts as
  // an option.
  const Options o = parse_command_line({"-d", "out", "b", "--quiet", "a", "--", "-c.mxd", "--strict", "-", "--"});
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"b", "a", "-c.mxd", "--strict", "-", "--"}));
  EXPECT_TRUE(o.quiet);
  EXPECT_FALSE(o.strict);
  // Standard input is an input like any other.
  EXPECT_EQ(parse_command_line({"-", "-o", "x.svg"}).input, "-");
}

// The order getopt_long takes operands in, and what it prints, do not
// depend on the environment.
TEST(ParseCommandLine, IgnoresPosixlyCorrect) {
  ::setenv("POSIXLY_CORRECT", "1", 1);
  // With this variable set, getopt stops at the first operand by default, which would turn -q and
  // b into inputs after a. The expected result, two inputs and quiet set, is the one without the
  // variable. It is unset again straight after the parse so that later tests in the process do not
  // run under it.
  const Options o = parse_command_line({"-d", "out", "a", "-q", "b"});
  ::unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(o.quiet);
}

// options_without_effect takes the parsed options and the formats about to be written, and gives
// one line for an option that none of those formats uses. With svg and dxf together, --threads
// draws no line since DXF uses it, while --paper is used by neither and gives the single line
// "--paper has no effect on SVG or DXF".
TEST(OptionsWithoutEffect, NameTheOptionAndEveryFormatItLeavesAlone) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    // The formats are stated by hand rather than worked out from the words, so a row must keep the
    // two in step. A batch without --format, for example, has to say kDxf, the batch's default.
    std::vector<Format> written;
    // The warnings in full and in order; an empty list says that the options given all have an
    // effect. Options that hang on another option name that one instead of a format: --holes asks
    // for --dxf-profile cam, while --join-tolerance is content with either the cam profile or
    // --contours.
    std::vector<std::string> lines;
  } cases[] = {
      {"PaperOnPng", {"--paper", "A4", "-o", "x.png", "a"}, {Format::kPng}, {"--paper has no effect on PNG"}},
      {"PaperOnPdf", {"--paper", "A4", "-o", "x.pdf", "a"}, {Format::kPdf}, {}},
      // --scale fit takes the PNG's scale from the paper.
      {"PaperOnPngAtScaleFit", {"--paper=A4", "--scale=fit", "--landscape", "-o", "x.png", "a"}, {Format::kPng}, {}},
      // So does a list of scales, which the papers choose from; with a title
      // block the PNG is the whole sheet.
      {"PaperOnPngWithAListOfScales", {"--paper=A4,A3", "--scale=1:1,1:2", "-o", "x.png", "a"}, {Format::kPng}, {}},
      {"PaperOnPngWithATitleBlock", {"--paper=A3", "--portrait", "--title-block", "-o", "x.png", "a"},
       {Format::kPng}, {}},
      {"SheetMarksOnSvg", {"--title-block", "--title", "T", "--scale-label", "-o", "x.svg", "a"}, {Format::kSvg},
       {"--title-block has no effect on SVG", "--title has no effect on SVG", "--scale-label has no effect on SVG"}},
      {"ScaleOnPng", {"--scale", "1:10", "-o", "x.png", "a"}, {Format::kPng}, {}},
      {"ScaleOnSvg", {"--scale", "1:10", "-o", "x.svg", "a"}, {Format::kSvg}, {"--scale has no effect on SVG"}},
      {"PictureOnPdf", {"--size", "100", "--transparent", "--margin", "5", "-o", "x.pdf", "a"}, {Format::kPdf},
       {"--size has no effect on PDF", "--transparent has no effect on PDF"}},
      {"DxfVersionOnHtml", {"--dxf-version", "2000", "-o", "x.html", "a"}, {Format::kHtml},
       {"--dxf-version has no effect on HTML"}},
      {"ThreadsOnPng", {"--threads", "2", "-o", "x.png", "a"}, {Format::kPng}, {"--threads has no effect on PNG"}},
      {"ThreadsOnDxf", {"--threads", "2", "-o", "x.dxf", "a"}, {Format::kDxf}, {}},
      {"LayersOnJson", {"--layers", "1", "--all-layers", "-o", "x.json", "a"}, {Format::kJson},
       {"--layers has no effect on JSON", "--all-layers has no effect on JSON"}},
      {"LayersOnEveryDrawing", {"--layers", "1", "-d", "o", "--format", "svg,dxf,html,pdf,png", "a"},
       {Format::kSvg, Format::kDxf, Format::kHtml, Format::kPdf, Format::kPng}, {}},
      {"BatchOfTwoFormats", {"-d", "o", "--format", "svg,dxf", "--paper", "A4", "--mono", "--threads", "1", "a"},
       {Format::kSvg, Format::kDxf}, {"--paper has no effect on SVG or DXF", "--mono has no effect on SVG or DXF"}},
      {"BatchOfThreeFormats", {"-d", "o", "--format", "json,svg,dxf", "--size=10", "a"},
       {Format::kJson, Format::kSvg, Format::kDxf}, {"--size has no effect on JSON, SVG or DXF"}},
      {"Summary", {"--layers", "1", "--strict", "--max-memory", "5", "a"}, {Format::kSummary},
       {"--layers has no effect on the summary"}},
      {"OptionsOfEveryFormat", {"-q", "--plugin", "p", "--strict", "-o", "x.png", "a"}, {Format::kPng}, {}},
      {"Thumbnail", {"--thumbnail", "128", "a", "b"}, {Format::kPng}, {}},
      {"CamOnDxf", {"--dxf-profile", "cam", "--holes", "points", "--join-tolerance", "0.1", "-o", "x.dxf", "a"},
       {Format::kDxf}, {}},
      {"CamOptionsWithoutTheProfile", {"--holes", "points", "--annotations", "--join-tolerance", "0.1", "-o", "x.dxf", "a"},
       {Format::kDxf},
       {"--holes has no effect without --dxf-profile cam", "--annotations has no effect without --dxf-profile cam",
        "--join-tolerance has no effect without --dxf-profile cam or --contours"}},
      {"ContoursOnTheSummary", {"--contours", "--join-tolerance", "0.1", "a"}, {Format::kSummary}, {}},
      {"ContoursOnSvg", {"--contours", "-o", "x.svg", "a"}, {Format::kSvg}, {"--contours has no effect on SVG"}},
      {"ContoursInABatchReport", {"-d", "o", "--contours", "--report", "r.json", "a"}, {Format::kDxf}, {}},
      {"ProfileOnPng", {"--dxf-profile", "cam", "-o", "x.png", "a"}, {Format::kPng},
       {"--dxf-profile has no effect on PNG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two lists are compared whole, so an extra line, a missing one or a changed order fails
    // the row.
    EXPECT_EQ(mxd::options_without_effect(parse_command_line(c.args), c.written), c.lines);
  }
}

// The lists keep their order and each paper's name as given (named papers
// as they are known); fit stands alone and leaves the list empty.
TEST(ParseCommandLine, TakesListsOfPapersAndScalesAndTheSheetsMarks) {
  // Spaces around the items of a list are dropped. a4 is a known paper and comes back as A4, and
  // 200x100 is a size of its own, width first. A scale is the first number divided by the second:
  // 1:2 gives 0.5 and 2:1 gives 2. The byte C4 at the end of the title is not valid UTF-8 by
  // itself.
  const Options o = parse_command_line({"--paper", "a4, A3 ,200x100", "--scale", "1:1,1:2, 2:1", "--title-block",
                                        "--title", "Plate \xC4", "--scale-label", "-v", "a.mxd"});
  const std::vector<mxd::Paper>& papers = o.drawing.page.papers;
  // An assertion that ends the test, because the lines below index the list up to 2 and would read
  // past the end of a shorter one.
  ASSERT_EQ(papers.size(), 3u);
  EXPECT_EQ(papers[0].name, "A4");
  EXPECT_EQ(papers[1].name, "A3");
  EXPECT_EQ(papers[2].name, "200x100");
  EXPECT_EQ(papers[2].size.width_mm, 200);
  EXPECT_EQ(papers[2].size.height_mm, 100);
  // Exact comparison of doubles is sound here, since 1, 0.5 and 2 have exact binary values. A
  // scale such as 1:3 would need a tolerance.
  EXPECT_EQ(o.drawing.page.scales, (std::vector<double>{1, 0.5, 2}));
  EXPECT_TRUE(o.drawing.page.title_block);
  EXPECT_EQ(o.drawing.page.title, "Plate \u00C4") << "bytes that are not UTF-8 taken as Windows-1252";
  EXPECT_TRUE(o.drawing.page.scale_label);
  EXPECT_TRUE(o.verbose);

  const Options fit = parse_command_line({"--paper", "A4", "--scale", "Fit", "a.mxd"});
  EXPECT_TRUE(fit.drawing.page.scales.empty()) << "as large as the paper allows";
  // Without --scale the list holds 1.0 and is not empty, so an empty list tells "fit" apart from
  // "not given". Code that reads the scales has to keep the two cases separate.
  const Options defaults = parse_command_line({"a.mxd"});
  EXPECT_TRUE(defaults.drawing.page.papers.empty()) << "the fit page";
  EXPECT_EQ(defaults.drawing.page.scales, std::vector<double>{1.0});
  EXPECT_FALSE(defaults.drawing.page.title) << "the file's name, when the block is drawn";
}

// What --update keeps of an output is its format's shaping text: a drawing
// option that changes a format's bytes without changing that text would
// leave stale outputs "up to date". Each drawing option of the table,
// given a value unlike its default, changes the text of every format it
// shapes (as its warning says) and of no other: on the fit page, on a
// paper (which --portrait needs) and with --scale fit (which lets the paper
// shape a PNG).
// A folder of the test's own, gone with it.
class FolderTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the six X characters in the string's own buffer, which is why it gets
  // pattern.data() and why dir_ is set after it has succeeded. The folder's name is new on each
  // run, so test processes running side by side do not share one. If it fails, the assertion
  // leaves dir_ empty and the body of the test is skipped.
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "command_line_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // remove_all deletes symbolic links themselves and does not follow them, so the dangling link
  // and the loop that some tests make here go away like plain files.
  void TearDown() override { fs::remove_all(dir_); }
  // Joins names and creates nothing, so tests also use it for files that must not exist. The name
  // may hold folders, as in sub/relative.json.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

class ShapingOptions : public FolderTest {
 protected:
  // Replaces a file of the same name, which lets a test change a map between two parses. Binary
  // mode keeps the bytes as given, and the unnamed stream is closed at the end of its statement,
  // so the content is written out before the path is returned.
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
};

// For each option and each base the same command line is parsed twice, without the option and with
// it. For each format the shaping texts of the two are then compared, and they must differ exactly
// when options_without_effect does not call the option idle for that format. The warnings and the
// shaping texts thus check each other.
TEST_F(ShapingOptions, EveryDrawingOptionChangesTheTextOfEachFormatItShapes) {
  // A real file is needed because the parser reads the map, and a missing one is refused. One row
  // has two columns, the other a quoted number and a third column.
  const std::string map = write("tools.csv", "1,MILL_6\n\"2\",DRILL,3\n");
  // Words to put after an option that needs a value. An option missing from this map is tried as a
  // flag without one, so a new option that takes a value must get an entry here. The words may
  // bring a further option along, as --title does.
  const std::map<std::string, std::vector<std::string>> values = {
      {"--layers", {"3,WALLS"}}, {"--paper", {"A4"}},  {"--scale", {"1:2"}},        {"--margin", {"5"}},
      {"--size", {"300"}},       {"--threads", {"2"}}, {"--dxf-version", {"2000"}},
      {"--title", {"Plate", "--title-block"}},  // a title goes in a block
      {"--dxf-profile", {"cam"}}, {"--join-tolerance", {"0.05"}}, {"--holes", {"points"}},
      {"--layer-map", {map}},
  };
  // How a format is written, never what: the same bytes on any number of threads.
  const std::set<std::string> same_bytes = {"--threads"};
  // The cam options and the join tolerance shape nothing alone: each base
  // that gives them their effect is one of these.
  const std::vector<std::vector<std::string>> bases = {
      {}, {"--paper", "A3"}, {"--paper", "A3", "--scale", "fit"}, {"--dxf-profile", "cam"}, {"--contours"}};
  // Takes the first list by value, so the bases in the table stay unchanged, and returns it with
  // the second added at the end. Nested calls build the line from left to right: -d out, then the
  // base, then the option, then the input.
  const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The names come from the program's own table, so an option added there is tried here without
  // anyone listing it. The assertion keeps an empty table from passing the test with nothing
  // checked.
  const std::vector<std::string> names = mxd::drawing_option_names();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    if (same_bytes.count(name) != 0) continue;
    SCOPED_TRACE(name);
    std::vector<std::string> option = {name};
    // For --title this gives the words --title Plate --title-block; for a flag such as --mono, the
    // name stays alone.
    if (const auto value = values.find(name); value != values.end()) option = with(option, value->second);
    std::string refusal;
    // tried says that at least one base accepted the option, shapes_one that the option had an
    // effect on some format under some base. Both are judged after the loop, since a single base
    // may rightly refuse an option or give it no effect.
    bool tried = false, shapes_one = false;
    for (const std::vector<std::string>& base : bases) {
      // A base that already holds the option is passed over: giving it again would be refused as
      // "given twice", and there would be no line without it to compare with.
      if (std::find(base.begin(), base.end(), name) != base.end()) continue;
      // The same line without the option. It is parsed outside the try block because the bases are
      // valid by themselves, and a refusal here should end the test.
      const Options plain = parse_command_line(with(with({"-d", "out"}, base), {"in"}));
      Options given;
      try {
        given = parse_command_line(with(with(with({"-d", "out"}, base), option), {"in"}));
      } catch (const mxd::UsageError& e) {
        // Some options are refused without another one that a base may lack, so a refusal means
        // going on to the next base. The message is kept for the failure text in case no base
        // accepts the option.
        refusal = e.what();
        continue;
      }
      tried = true;
      for (const mxd::FormatInfo& info : mxd::formats()) {
        // Asked for one format at a time, so that a line speaks of this format alone and not of
        // several joined with "or".
        const std::vector<std::string> idle = mxd::options_without_effect(given, {info.format});
        // The option shapes the format when no warning begins with its name. The space after the
        // name matters: without it, "--title-block has no effect on SVG" would count as a warning
        // about --title. rfind with position 0 looks at the start of the line and nowhere else.
        const bool shapes = std::none_of(idle.begin(), idle.end(),
                                         [&](const std::string& line) { return line.rfind(name + " ", 0) == 0; });
        shapes_one = shapes_one || shapes;
        // Comparing "the texts differ" with "it shapes" fails in both directions: an effect that
        // the text does not record, and a text that changes for an option the warning calls idle.
        EXPECT_EQ(mxd::shaping_options(info.format, given.drawing) != mxd::shaping_options(info.format, plain.drawing),
                  shapes)
            << info.name << " " << base.size() << ": " << mxd::shaping_options(info.format, given.drawing);
      }
    }
    EXPECT_TRUE(tried) << "give " << name << " a value in this test: " << refusal;
    // Without this an option that is idle under all the bases would pass, as both sides of the
    // comparison above would be false each time. An option that was not tried has failed in the
    // line before, and the second half keeps it from failing twice.
    EXPECT_TRUE(shapes_one || !tried);
  }
}

// The shaping text holds a hash of the map's bytes rather than its name, so an edit of the file
// counts as a change and a renamed copy does not.
TEST_F(ShapingOptions, ALayerMapShapesTheDxfByWhatItsFileHolds) {
  const std::string map = write("tools.csv", "1,MILL_6\n");
  // Parses the command line anew on each call, so the map is read again and an edit made between
  // two calls is seen.
  const auto dxf_text = [&] {
    return mxd::shaping_options(Format::kDxf, parse_command_line({"-d", "out", "--layer-map", map, "in"}).drawing);
  };
  const std::string before = dxf_text();
  EXPECT_NE(before.find("layer-map=" + mxd::content_hash_of_bytes("1,MILL_6\n")), std::string::npos) << before;
  // Two parses of an unchanged file must agree, or --update would find the outputs out of date on
  // each run.
  EXPECT_EQ(dxf_text(), before);
  // The new content differs from the old in one digit and has the same length, so a comparison of
  // sizes would not notice it.
  write("tools.csv", "1,MILL_8\n");
  EXPECT_NE(dxf_text(), before);
  // Another name for the same lines is the same map.
  EXPECT_EQ(mxd::shaping_options(
                Format::kDxf,
                parse_command_line({"-d", "out", "--layer-map", write("other.csv", "1,MILL_6\n"), "in"}).drawing),
            before);
}

TEST(ParseCommandLine, TakesAMemoryLimitForOneInputAsForABatch) {
  EXPECT_EQ(parse_command_line({"--max-memory", "64", "a.mxd"}).max_memory_mb, 64u);
  // No limit is a state of its own and not a number such as 0, so code that reads this field has
  // to ask whether it holds a value.
  EXPECT_EQ(parse_command_line({"a.mxd"}).max_memory_mb, std::nullopt);
}

TEST(ParseCommandLine, TakesTheWritersThreadsOrLeavesThemToTheMachine) {
  EXPECT_EQ(parse_command_line({"--threads", "3", "a.mxd"}).drawing.writing.threads, 3u);
  EXPECT_EQ(parse_command_line({"-d", "o", "--threads", "256", "a"}).drawing.writing.threads, 256u);
  // 0 stands for "not given" and cannot be typed, since --threads 0 is refused. The accepted
  // numbers run from 1 to 256, and the line above takes the upper end.
  EXPECT_EQ(parse_command_line({"a.mxd"}).drawing.writing.threads, 0u);
}

TEST(ParseCommandLine, HelpWinsOverEverythingBeforeADoubleDash) {
  // Two things would stop an ordinary parse here: --bogus is unknown, and -o would take --help as
  // its value. Help counts all the same, so the word has its meaning even in the place of a value.
  EXPECT_TRUE(parse_command_line({"--bogus", "-o", "--help"}).help);
  EXPECT_TRUE(parse_command_line({"a.mxd", "-h"}).help);
  EXPECT_EQ(parse_command_line({"--", "--help"}).input, "--help");
}

// Messages are compared in full. They quote what was typed where that helps, as in '-x' for the
// bundle -qx, and give the whole name for a shortened option: --stri=yes is reported as
// '--strict'. A repeated option is named as it was spelled the second time, so --quiet followed by
// -q complains of '-q'.
TEST(ParseCommandLine, RefusesEveryMistakeWithItsOwnMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  // Number ranges are tried just outside their ends: for --threads, 0 and 257 are refused while
  // the limits are 1 and 256. Where several inputs are too many, the message names the first two
  // however many follow. The text after the missing map's path is the system's own for that error.
  const Case cases[] = {
      {"Nothing", {}, "no input file"},
      {"OnlyOptions", {"--strict"}, "no input file"},
      {"TwoInputs", {"a.mxd", "b.mxd"}, "more than one input file ('a.mxd' and 'b.mxd'); -d OUTDIR converts several, -o OUT.pdf draws them as the pages of one PDF"},
      {"ThreeInputsNameTheSecond", {"a.mxd", "b.mxd", "c.mxd"}, "more than one input file ('a.mxd' and 'b.mxd'); -d OUTDIR converts several, -o OUT.pdf draws them as the pages of one PDF"},
      {"TwoInputsIntoAnSvg", {"-o", "x.svg", "a.mxd", "b.mxd"}, "more than one input file ('a.mxd' and 'b.mxd'); -d OUTDIR converts several, -o OUT.pdf draws them as the pages of one PDF"},
      {"TwoInputsIntoStandardOutput", {"--format", "pdf", "-o", "-", "a.mxd", "b.mxd"}, "more than one input file ('a.mxd' and 'b.mxd'); -d OUTDIR converts several, -o OUT.pdf draws them as the pages of one PDF"},
      {"OnePdfWithoutFolder", {"--one-pdf", "all.pdf", "-o", "x.pdf", "a.mxd"}, "--one-pdf needs -d OUTDIR"},
      {"OnePdfWithoutPdf", {"-d", "out", "--one-pdf", "all.pdf", "a.mxd"}, "--one-pdf gathers the batch's PDF pages: give pdf among the formats (--format ...,pdf)"},
      {"OnePdfInAFolder", {"-d", "out", "--format", "pdf", "--one-pdf", "sub/all.pdf", "a.mxd"}, "--one-pdf: 'sub/all.pdf' is not a file name (it goes in OUTDIR beside the others)"},
      {"EmptyInput", {""}, "the input file name is empty"},
      {"UnknownLongOption", {"--frobnicate", "a.mxd"}, "unknown option '--frobnicate'"},
      {"UnknownLongOptionWithValue", {"--frobnicate=3", "a.mxd"}, "unknown option '--frobnicate'"},
      {"UnknownShortOption", {"-x", "a.mxd"}, "unknown option '-x'"},
      {"UnknownShortOptionInABundle", {"-qx", "a.mxd"}, "unknown option '-x'"},
      {"AmbiguousLongOption", {"--p", "x", "a.mxd"}, "option '--p' is ambiguous (--plugin, --paper, --portrait)"},
      {"FlagWithAValue", {"--strict=yes", "a.mxd"}, "option '--strict' takes no value"},
      {"ShortenedFlagWithAValue", {"--stri=yes", "a.mxd"}, "option '--strict' takes no value"},
      {"PluginMissing", {"a.mxd", "--plugin"}, "option '--plugin' needs a value (a library)"},
      {"PluginEmpty", {"--plugin", "", "a.mxd"}, "option '--plugin' needs a value (a library)"},
      {"PluginEmptyAfterEquals", {"--plugin=", "a.mxd"}, "option '--plugin' needs a value (a library)"},
      {"FormatMissing", {"a.mxd", "--format"}, "option '--format' needs a value (json, svg, dxf, html, pdf or png)"},
      {"FormatUnknown", {"--format", "bmp", "a.mxd"}, "unknown format 'bmp' (json, svg, dxf, html, pdf or png)"},
      {"OutputMissing", {"a.mxd", "-o"}, "option '-o' needs a value (an output file)"},
      {"OutputEmpty", {"-o", "", "a.mxd"}, "option '-o' needs a value (an output file)"},
      {"OutputTwice", {"-o", "x", "-o", "y", "a.mxd"}, "option '-o' given twice"},
      {"OutputTwiceAttached", {"-ox", "-oy", "a.mxd"}, "option '-o' given twice"},
      {"FormatTwice", {"--format", "svg", "--format=svg", "a.mxd"}, "option '--format' given twice"},
      {"PluginTwice", {"--plugin", "x", "--plugin", "x", "a.mxd"}, "option '--plugin' given twice"},
      {"StrictTwice", {"--strict", "--strict", "a.mxd"}, "option '--strict' given twice"},
      {"QuietTwice", {"--quiet", "a.mxd", "--quiet"}, "option '--quiet' given twice"},
      {"QuietTwiceByBothNames", {"--quiet", "-q", "a.mxd"}, "option '-q' given twice"},
      {"QuietTwiceInABundle", {"-qq", "a.mxd"}, "option '-q' given twice"},
      {"QuietAndVerbose", {"-qv", "a.mxd"}, "-q and -v together"},
      {"QuietAndVerboseLong", {"--verbose", "a.mxd", "--quiet"}, "--quiet and --verbose together"},
      {"ThreadsZero", {"--threads", "0", "a.mxd"}, "--threads: '0' is not a number of threads (1 to 256)"},
      {"ThreadsTooMany", {"--threads=257", "a.mxd"}, "--threads: '257' is not a number of threads (1 to 256)"},
      {"ThreadsTwice", {"--threads", "2", "--threads", "2", "a.mxd"}, "option '--threads' given twice"},
      {"ThumbnailNotInItsOwnForm", {"--thumbnail=128", "a.mxd", "b.png"},
       "--thumbnail takes exactly SIZE FILE OUT and no other option"},
      {"MemoryNotANumber", {"--max-memory", "1.5", "a.mxd"},
       "--max-memory: '1.5' is not a number of megabytes (1 to 1099511627776)"},
      {"ProfileUnknown", {"--dxf-profile", "laser", "a.mxd"}, "unknown DXF profile 'laser' (drawing or cam)"},
      {"HolesUnknown", {"--holes", "drills", "a.mxd"}, "--holes takes circles, points or both, not 'drills'"},
      {"ToleranceZero", {"--join-tolerance", "0", "a.mxd"},
       "--join-tolerance needs millimetres from 1e-06 to 10, not '0'"},
      {"ToleranceNegative", {"--join-tolerance=-1", "a.mxd"},
       "--join-tolerance needs millimetres from 1e-06 to 10, not '-1'"},
      {"LayerMapMissing", {"--layer-map", "/nonexistent/map.csv", "a.mxd"},
       "--layer-map /nonexistent/map.csv: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal_of(c.args), c.message);
  }
}

TEST(ParseCommandLine, TakesABatchWithEveryOptionOfIt) {
  // The formats keep the order given, and their names are read without regard to case. The timeout
  // takes a fraction, 2.5 seconds, whereas the memory limit takes whole megabytes and refuses 1.5.
  const Options o = parse_command_line({"-d", "out", "--format", "dxf,SVG,json", "-j", "3", "--update", "--delete",
                                        "--timeout", "2.5", "--max-memory", "512", "--report", "r.json", "--strict", "a",
                                        "b.mxd"});
  EXPECT_EQ(o.output_dir, "out");
  EXPECT_EQ(o.formats, (std::vector<Format>{Format::kDxf, Format::kSvg, Format::kJson}));
  // batch_formats hands back the formats given. Where there are none it answers DXF, as the plain
  // batch further down shows, while the formats field is what the command line said.
  EXPECT_EQ(mxd::batch_formats(o), o.formats);
  EXPECT_EQ(o.jobs, 3u);
  EXPECT_TRUE(o.update);
  EXPECT_TRUE(o.delete_outputs);
  EXPECT_EQ(o.timeout_seconds, 2.5);
  EXPECT_EQ(o.max_memory_mb, 512u);
  EXPECT_EQ(o.report, "r.json");
  EXPECT_TRUE(o.strict);
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a", "b.mxd"}));

  // Includes and excludes go into one list in the order given, because their order among each
  // other would be lost in two lists.
  const Options walk = parse_command_line({"-d", "out", "--exclude", "old/", "--include", "*keep*", "--exclude", "*",
                                           "--follow-links", "--files-from", "-", "--from0", "a"});
  ASSERT_EQ(walk.walk.filters.size(), 3u);
  const char* patterns[] = {"old/", "*keep*", "*"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(walk.walk.filters[i].pattern, patterns[i]);
    // The middle pattern alone came from --include, so the flag is true at index 1 and false at 0
    // and 2.
    EXPECT_EQ(walk.walk.filters[i].include, i == 1);
  }
  EXPECT_TRUE(walk.walk.follow_links);
  EXPECT_EQ(walk.files_from, "-");
  EXPECT_TRUE(walk.files_from_nul_separated);
  // A list alone is inputs enough; it may hold none.
  const Options listed = parse_command_line({"-d", "out", "--files-from", "list", "-0"});
  // With a list of files the command line may name no input, so an empty inputs is valid here and
  // code that runs a batch cannot count on a first element. The short -0 sets the same field as
  // --from0 above.
  EXPECT_TRUE(listed.inputs.empty());
  EXPECT_TRUE(listed.files_from_nul_separated);

  // The defaults of a batch with nothing but a folder and an input. The timeout is 300 seconds
  // even when not asked for, while the memory limit stays unset.
  const Options plain = parse_command_line({"-d", "out", "a"});
  EXPECT_EQ(mxd::batch_formats(plain), std::vector<Format>{Format::kDxf});
  EXPECT_EQ(plain.jobs, 0u);  // one per core
  EXPECT_EQ(plain.timeout_seconds, 300);
  EXPECT_EQ(plain.max_memory_mb, std::nullopt);
  EXPECT_FALSE(plain.update);
  EXPECT_TRUE(plain.walk.filters.empty());
  EXPECT_FALSE(plain.walk.follow_links);
  EXPECT_FALSE(plain.files_from);
  EXPECT_FALSE(plain.delete_outputs);
}

// The report's format from --report-format, else from the report's name.
TEST(ReportFormat, ComesFromTheOptionOrTheExtension) {
  using mxd::ReportFormat;
  struct Case {
    // Words put between -d out and the input. The loop uses the second one, the report's name, as
    // its trace, so a row needs at least two.
    std::vector<std::string> report;
    ReportFormat format;
  };
  // An extension counts when its dot comes after the last slash and is not the first character of
  // the name, and its case does not matter. Names without one, standard output included, give
  // JSON. --report-format wins over the extension, so r.json with csv is written as CSV.
  const Case cases[] = {
      {{"--report", "r.json"}, ReportFormat::kJson},
      {{"--report", "nightly.jsonl"}, ReportFormat::kJsonl},
      {{"--report", "out/R.CSV"}, ReportFormat::kCsv},
      {{"--report", "-"}, ReportFormat::kJson},
      {{"--report", "/dev/stdout"}, ReportFormat::kJson},
      {{"--report", "report"}, ReportFormat::kJson},
      {{"--report", "runs.d/report"}, ReportFormat::kJson},  // the dot is the folder's
      {{"--report", ".report"}, ReportFormat::kJson},
      {{"--report", "r.log", "--report-format", "JSONL"}, ReportFormat::kJsonl},
      {{"--report", "r.json", "--report-format", "csv"}, ReportFormat::kCsv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report[1]);
    std::vector<std::string> args = {"-d", "out"};
    args.insert(args.end(), c.report.begin(), c.report.end());
    args.push_back("a");
    EXPECT_EQ(mxd::report_format(parse_command_line(args)), c.format);
  }
  // An extension that is there but unknown is refused instead of falling back to JSON as a missing
  // one does. ADD_FAILURE is reached when nothing was thrown, which would otherwise let the test
  // pass in silence.
  try {
    mxd::report_format(parse_command_line({"-d", "out", "--report", "r.txt", "a"}));
    ADD_FAILURE() << "r.txt taken";
  } catch (const mxd::UsageError& e) {
    EXPECT_STREQ(e.what(), "cannot tell the format of the report r.txt from its extension; use --report-format json, "
                           "jsonl or csv");
  }
}

// What the report records of the command line: each option once, a
// repeated one with each of its values.
TEST(ParseCommandLine, KeepsEachOptionAsGiven) {
  // Short and shortened spellings are recorded under the long name: -qj4 becomes --quiet and
  // --jobs 4, and --upd becomes --update. The second --exclude joins the first, so *.bak stands
  // before --quiet although it was given after it. The input a is not among the settings.
  const Options o = parse_command_line(
      {"-d", "out", "--exclude=old/", "-qj4", "--exclude", "*.bak", "--upd", "--report", "r.csv", "a"});
  std::vector<std::string> seen;
  for (const mxd::GivenSetting& g : o.given) {
    std::string text = g.name;
    // Adds a space and the value for each one given; a flag has none and is left as its bare name.
    for (const std::string& v : g.values) text += " " + v;
    seen.push_back(text);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"-d out", "--exclude old/ *.bak", "--quiet", "--jobs 4", "--update",
                                            "--report r.csv"}));
}

TEST(ParseCommandLine, RefusesBatchMistakesWithTheirOwnMessages) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  // A row has one mistake and is otherwise complete, so that the message cannot come from another
  // check: --delete without --update has its -d, for instance. "-j needs -d" and "--jobs needs -d"
  // show that the spelling typed is the one named. "dxf," is a list of two whose second name is
  // empty, and dxf with DXF counts as the same format twice.
  const Case cases[] = {
      {"OutputAndFolder", {"-d", "out", "-o", "x.dxf", "a"}, "-o and -d together (-o writes one file, -d a folder of them)"},
      {"NoInput", {"-d", "out"}, "no input file"},
      {"FolderMissing", {"a", "-d"}, "option '-d' needs a value (an output folder)"},
      {"JobsWithoutFolder", {"-j", "2", "a"}, "-j needs -d OUTDIR"},
      {"JobsWithoutFolderByItsLongName", {"--jobs=2", "a"}, "--jobs needs -d OUTDIR"},
      {"JobsWithoutFolderInABundle", {"-qj2", "a"}, "-j needs -d OUTDIR"},
      {"DryRunWithoutFolder", {"-n", "a"}, "-n needs -d OUTDIR"},
      {"DryRunWithoutFolderByItsLongName", {"--dry-run", "a"}, "--dry-run needs -d OUTDIR"},
      {"UpdateWithoutFolder", {"--update", "a"}, "--update needs -d OUTDIR"},
      {"DeleteWithoutFolder", {"--delete", "a"}, "--delete needs -d OUTDIR"},
      {"DeleteWithoutUpdate", {"-d", "out", "--delete", "a"}, "--delete needs --update"},
      {"TimeoutWithoutFolder", {"--timeout", "5", "a"}, "--timeout needs -d OUTDIR"},
      {"ReportWithoutFolder", {"--report", "r.json", "a"}, "--report needs -d OUTDIR"},
      {"SeveralFormatsWithoutFolder", {"--format", "dxf,svg", "-o", "-", "a"}, "several formats need -d OUTDIR"},
      {"FormatNamedTwice", {"-d", "o", "--format", "dxf,svg,DXF", "a"}, "--format names dxf twice"},
      {"EmptyFormatInList", {"-d", "o", "--format", "dxf,", "a"}, "unknown format '' (json, svg, dxf, html, pdf or png)"},
      {"UnknownFormatInList", {"-d", "o", "--format", "dxf,bmp", "a"}, "unknown format 'bmp' (json, svg, dxf, html, pdf or png)"},
      {"JobsZero", {"-d", "o", "-j", "0", "a"}, "-j: '0' is not a number of workers (1 to 1024)"},
      {"JobsTooMany", {"-d", "o", "-j", "1025", "a"}, "-j: '1025' is not a number of workers (1 to 1024)"},
      {"JobsNotANumber", {"-d", "o", "-j", "2x", "a"}, "-j: '2x' is not a number of workers (1 to 1024)"},
      {"JobsNegative", {"-d", "o", "-j", "-1", "a"}, "-j: '-1' is not a number of workers (1 to 1024)"},
      {"JobsNotANumberByItsLongName", {"-d", "o", "--jobs", "many", "a"},
       "--jobs: 'many' is not a number of workers (1 to 1024)"},
      {"JobsMissing", {"-d", "o", "a", "--jobs"}, "option '--jobs' needs a value (a number of workers)"},
      {"TimeoutZero", {"-d", "o", "--timeout", "0", "a"},
       "--timeout: '0' is not a number of seconds (more than 0, at most 1000000)"},
      {"TimeoutWord", {"-d", "o", "--timeout", "inf", "a"},
       "--timeout: 'inf' is not a number of seconds (more than 0, at most 1000000)"},
      {"ReportTwice", {"-d", "o", "--report", "r", "--report", "r", "a"}, "option '--report' given twice"},
      {"ReportFormatWithoutFolder", {"--report-format", "csv", "a"}, "--report-format needs -d OUTDIR"},
      {"ReportFormatWithoutReport", {"-d", "o", "--report-format", "csv", "a"}, "--report-format needs --report FILE"},
      {"UnknownReportFormat", {"-d", "o", "--report", "r", "--report-format", "xml", "a"},
       "unknown report format 'xml' (json, jsonl or csv)"},
      {"ExcludeWithoutFolder", {"--exclude", "*.bak", "a"}, "--exclude needs -d OUTDIR"},
      {"IncludeWithoutFolder", {"--include", "*.mxd", "a"}, "--include needs -d OUTDIR"},
      {"FollowLinksWithoutFolder", {"--follow-links", "a"}, "--follow-links needs -d OUTDIR"},
      {"ListWithoutFolder", {"--files-from", "list"}, "--files-from needs -d OUTDIR"},
      {"ExcludeWithoutPattern", {"-d", "o", "a", "--exclude"}, "option '--exclude' needs a value (a pattern)"},
      {"EmptyPattern", {"-d", "o", "--include", "", "a"}, "option '--include' needs a value (a pattern)"},
      {"PatternOfSlashesOnly", {"-d", "o", "--exclude", "//", "a"}, "--exclude: '//' is no pattern"},
      {"ListTwice", {"-d", "o", "--files-from", "x", "--files-from", "y"}, "option '--files-from' given twice"},
      {"NulWithoutList", {"-d", "o", "-0", "a"}, "-0 needs --files-from LIST"},
      {"StandardInputTwice", {"-d", "o", "--files-from", "-", "-"},
       "--files-from - and the INPUT - would both read standard input"},
      {"NeitherInputsNorList", {"-d", "o", "--exclude", "x"}, "no input file"},
      {"JobsTwice", {"-d", "o", "-j2", "--jobs=3", "a"}, "option '--jobs' given twice"},
  };
  // inf is among the refused timeouts because the usual C conversions read it as a number, so a
  // check for leftover characters alone would let it in.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal_of(c.args), c.message);
  }
}

// The order of decision is --format, then the extension, then the kind of output. For a regular
// file the first two must not contradict each other: x.dxf with --format pdf is refused. For a
// stream, or an extension that is no known format, --format decides alone.
TEST(OutputFormat, ComesFromFormatThenExtensionThenTheKindOfOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Handed to output_format as its second argument, whether the output is a stream. It matters
    // for names without an extension: dir.svg/null gives JSON as a stream, while dir.svg/out as a
    // regular file is refused. The dot in the folder's name does not count in either.
    bool stream;
    Format expected;
  };
  const Case cases[] = {
      {"NoOutputIsTheSummary", {"a.mxd"}, false, Format::kSummary},
      {"StandardOutputIsJson", {"-o", "-", "a.mxd"}, false, Format::kJson},
      {"FormatOnStandardOutput", {"-o", "-", "--format", "svg", "a.mxd"}, false, Format::kSvg},
      {"Extension", {"-o", "x.dxf", "a.mxd"}, false, Format::kDxf},
      {"UpperCaseExtension", {"-o", "x.JSON", "a.mxd"}, false, Format::kJson},
      {"FormatAgreeingWithTheExtension", {"-o", "x.SVG", "--format", "svg", "a.mxd"}, false, Format::kSvg},
      {"FormatOverAnExtensionNotOurs", {"-o", "x.txt", "--format", "svg", "a.mxd"}, false, Format::kSvg},
      {"FormatOverAStreamsExtension", {"-o", "pipe.dxf", "--format", "svg", "a.mxd"}, true, Format::kSvg},
      {"DotInFolderOnly", {"-o", "dir.svg/null", "a.mxd"}, true, Format::kJson},
      {"StreamWithoutExtensionIsJson", {"-o", "/dev/null", "a.mxd"}, true, Format::kJson},
      {"StreamKeepsItsExtension", {"-o", "pipe.svg", "a.mxd"}, true, Format::kSvg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mxd::output_format(parse_command_line(c.args), c.stream), c.expected);
  }

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } errors[] = {
      {"FormatWithoutOutput", {"--format", "svg", "a.mxd"}, "--format needs -o OUT (-o - for standard output)"},
      {"FormatAgainstTheExtension", {"-o", "x.dxf", "--format", "pdf", "a.mxd"},
       "-o x.dxf names a dxf file, but --format says pdf"},
      {"UnknownExtension", {"-o", "x.txt", "a.mxd"},
       "cannot tell the format of x.txt from its extension; use --format json|svg|dxf|html|pdf|png"},
      {"RegularFileWithoutExtension", {"-o", "dir.svg/out", "a.mxd"},
       "cannot tell the format of dir.svg/out from its extension; use --format json|svg|dxf|html|pdf|png"},
  };
  for (const auto& c : errors) {
    SCOPED_TRACE(c.name);
    try {
      // Called without the second argument, whose default treats the output as a regular file, the
      // strict case that these refusals are about. Both calls are inside the try block, so a
      // refusal by the parser would be caught too and then fail on its wording.
      mxd::output_format(parse_command_line(c.args));
      ADD_FAILURE() << "accepted";
    } catch (const mxd::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(FormatNames, ReadBackAsTheirFormat) {
  for (Format f : {Format::kJson, Format::kSvg, Format::kDxf}) {
    SCOPED_TRACE(std::string(mxd::format_name(f)));
    EXPECT_EQ(mxd::format_named(mxd::format_name(f)), f);
  }
  // The summary is what comes out when no output is named. It cannot be asked for by name, so
  // format_named knows no such format and answers with no value, as it does for the empty name.
  EXPECT_EQ(mxd::format_named("summary"), std::nullopt);
  EXPECT_EQ(mxd::format_named(""), std::nullopt);
}

TEST(EscapedForTerminal, ShowsControlsInsideALineAndKeepsTheRest) {
  const struct {
    const char* name;
    // A std::string rather than a char pointer because one row holds a NUL, which needs an
    // explicit length. Some literals are split in two since a \x escape takes all the hex digits
    // that follow: "\x9b31m" would be read as one too large character.
    std::string text;
    std::string shown;
  } cases[] = {
      {"PlainLine", "Warning: x (wx3)\n", "Warning: x (wx3)\n"},
      {"InnerNewline", "file 'a\nb'\n", "file 'a\\nb'\n"},
      {"OnlyTheLastNewlineIsTheLinesOwn", "a\n\n", "a\\n\n"},
      {"NoFinalNewline", "a\nb", "a\\nb"},
      {"EscapeSequence", "'\x1b[31mred'\n", "'\\x1b[31mred'\n"},
      {"CarriageReturnBellNulAndDel", std::string("\r\a\0\x7f", 4), "\\x0d\\x07\\x00\\x7f"},
      {"TabStays", "a\tb\n", "a\tb\n"},
      {"HighBytesStay", "\xd8 \xb0 \xe9\n", "\xd8 \xb0 \xe9\n"},
      // UTF-8 continuation bytes run through 0x80..0x9F: only a C1 control is shown.
      {"Utf8CharactersStay", "\xe2\x82\xac \xc3\xa9 \xe6\xa8\xa1\n", "\xe2\x82\xac \xc3\xa9 \xe6\xa8\xa1\n"},
      {"Utf8C1Controls", "a\xc2\x9b" "31m\xc2\x80\xc2\x9f\xc2\xa0", "a\\u009b31m\\u0080\\u009f\xc2\xa0"},
      {"LoneC1Bytes", "a\x9b" "31m\x85\x80\xe9", "a\\x9b31m\\x85\\x80\xe9"},
      {"CutSequencesLeaveTheirC1BytesAlone", "\xc3(\xe2\x9b" "x\xe2\x82", "\xc3(\xe2\\x9bx\xe2\\x82"},
      {"Empty", "", ""},
      {"NewlineAlone", "\n", "\n"},
  };
  // In the row of cut sequences, E2 9B is followed by x, so no character is complete. E2 stays as
  // it is, and 9B, now a lone C1 byte that some terminals obey, is shown as \x9b. The 82 at the
  // end of the text is treated the same way, while the C3 before the bracket stays.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mxd::escaped_for_terminal(c.text), c.shown);
  }
}

// The lines of one input as the batch groups what its worker said.
TEST(InputLines, GroupsIdenticalLinesAndItemsLeftOutForOneReasonWhereTheFirstCame) {
  // A group stands where its first line came and grows as later ones arrive. The HATCHLINE message
  // therefore stays on top with its count of 3, though its last copy is the last line added.
  mxd::InputLines lines("in/a.mxd", mxd::InputLines::Mode::kGrouped);
  // The worker's own lines already begin with this prefix, and it must not appear twice in the
  // result. The line added without it gets it.
  const std::string head = "mxdimport: in/a.mxd: ";
  lines.add(head + "Unsupported figure type (HATCHLINE)");
  lines.add(head + "warning: circle wx4: radius is NaN, left out");
  lines.add(head + "Unsupported figure type (HATCHLINE)");
  lines.add(head + "Warning: expecting zero in z axis (wx3)");
  // Four lines, wx5 to wx8. NaN and Infinity count as one reason, a number that is not finite, so
  // together with circle wx4 they make 5 items, of which three are named and the rest given as "2
  // more".
  for (int i = 5; i < 9; ++i) lines.add(head + "warning: line wx" + std::to_string(i) + ": end x is Infinity, left out");
  // "only 1 point" and "only 0 points" differ in wording but fall under one reason, fewer than two
  // points. With two items both names are shown and nothing is left over to count.
  lines.add(head + "warning: polyline wx9: only 1 point, left out");
  lines.add(head + "warning: polyline wx10: only 0 points, left out");
  lines.add("==1== another program's \x1b[31mline");  // a worker's standard error is not all ours
  lines.add(head + "Unsupported figure type (HATCHLINE)");
  const std::string grouped = lines.text();
  EXPECT_EQ(grouped, head + "Unsupported figure type (HATCHLINE) (3 times)\n" +
                         head + "warning: 5 items left out: a number that is not finite (circle wx4, line wx5, line wx6 "
                                "and 2 more)\n" +
                         head + "Warning: expecting zero in z axis (wx3)\n" +
                         head + "warning: 2 items left out: fewer than two points (polyline wx9, polyline wx10)\n" +
                         head + "==1== another program's \\x1b[31mline\n");

  // What a crash handler writes is the same, without a byte allocated.
  int pipe_fds[2];
  // A pipe takes the text in its kernel buffer. These few hundred bytes fit, so write_now returns
  // although nobody is reading yet; a text larger than the buffer would block here.
  ASSERT_EQ(pipe(pipe_fds), 0);
  lines.write_now(pipe_fds[1]);
  // The write end has to be closed before the loop reads, otherwise read would wait for more bytes
  // and not report the end with 0.
  close(pipe_fds[1]);
  std::string written;
  char buffer[4096];
  // read may hand over the text in several pieces, so they are joined until it returns 0 at the
  // end or a negative number on an error.
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  EXPECT_EQ(written, grouped);
}

// Runs the same bytes through both modes. kGrouped merges equal lines and items with one reason,
// while kEach passes the lines through as they came.
TEST(InputLines, TakesWholeLinesAsBytesComeAndEachLineAsItIsWhenToldTo) {
  const std::string head = "mxdimport: a.mxd: ";
  // Two equal lines, two items left out for the same reason, and a last line with neither the
  // prefix nor a newline.
  const std::string bytes = head + "x\n" + head + "x\n" + head + "warning: circle wx1: radius is NaN, left out\n" +
                            head + "warning: circle wx2: radius is NaN, left out\nno line end";
  for (const mxd::InputLines::Mode mode : {mxd::InputLines::Mode::kGrouped, mxd::InputLines::Mode::kEach}) {
    mxd::InputLines lines("a.mxd", mode);
    // Pieces of 7 bytes are shorter than the 18 bytes of the prefix, so line ends and prefixes are
    // cut at changing places. add_text has to hold a part of a line back until its newline
    // arrives.
    for (std::size_t at = 0; at < bytes.size(); at += 7) lines.add_text(std::string_view(bytes).substr(at, 7));
    EXPECT_FALSE(lines.empty());
    // Turns what is left without a newline into a last line. Without this call "no line end" would
    // still be waiting for its end when the text is compared.
    lines.finish();
    // The 11 bytes cut from the end are "no line end"; it comes back with the prefix in front and
    // a newline behind, and the rest is unchanged.
    if (mode == mxd::InputLines::Mode::kEach)
      EXPECT_EQ(lines.text(), bytes.substr(0, bytes.size() - 11) + head + "no line end\n");
    else
      EXPECT_EQ(lines.text(), head + "x (2 times)\n" + head +
                                  "warning: 2 items left out: a number that is not finite (circle wx1, circle wx2)\n" +
                                  head + "no line end\n");
  }
  EXPECT_TRUE(mxd::InputLines("a.mxd", mxd::InputLines::Mode::kGrouped).empty());
  // The input's name shown as every line shows it.
  EXPECT_EQ(mxd::line_prefix("new\nline.mxd"), "mxdimport: new\\nline.mxd: ");
}

TEST(TemporaryNameFor, IsHiddenAndSaysWhoseItIs) {
  // A dot, the output's name, then .mxdimport- with the number given and .tmp. The leading dot is
  // what hides the file in ordinary listings.
  EXPECT_EQ(mxd::temporary_name_for("a.dxf", 42), ".a.dxf.mxdimport-42.tmp");

  // A long name still fits a folder, and two formats of one input differ.
  const std::string stem(240, 'n');
  // Unshortened this would be 267 bytes: 1 for the dot, 244 for the name and 22 for the ending. A
  // file name on Linux holds at most 255, so something has to go.
  const std::string dxf = mxd::temporary_name_for(stem + ".dxf", 4194304);
  const std::string svg = mxd::temporary_name_for(stem + ".svg", 4194304);
  EXPECT_NE(dxf, svg);
  EXPECT_LE(dxf.size(), 255u);
  // The last 30 bytes are four letters of the stem, .dxf and the 22 of the ending, so the cut is
  // made in the stem. Cutting the name at its end would lose the extension and give the DXF and
  // the SVG of one input the same temporary file.
  EXPECT_EQ(dxf.substr(dxf.size() - 30), "nnnn.dxf.mxdimport-4194304.tmp");
}

class OutputTargetTest : public FolderTest {
 protected:
  // The resolved target is dropped, since what counts is whether resolve throws. An exception
  // other than OutputError is not caught and fails the test.
  std::string refusal(const std::string& out) const {
    try {
      mxd::OutputTarget::resolve(out);
    } catch (const mxd::OutputError& e) {
      return e.what();
    }
    return "accepted";
  }
};

// Such names stand for a descriptor the process already holds, so the target is that number and
// not a file to be replaced.
TEST_F(OutputTargetTest, DescriptorNamesMeanTheOpenDescriptor) {
  const struct {
    const char* path;
    int fd;
  } cases[] = {{"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/1", 1}, {"/proc/self/fd/2", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const mxd::OutputTarget t = mxd::OutputTarget::resolve(c.path);
    EXPECT_EQ(t.kind(), mxd::OutputTarget::Kind::kDescriptor);
    EXPECT_EQ(t.descriptor(), c.fd);
    EXPECT_TRUE(mxd::names_a_stream(c.path));
  }
  // O_CREAT makes the file, but the descriptor is open for reading alone. Writing through it would
  // fail with "Bad file descriptor", the same error as for a closed one, and so the two refusals
  // below read alike.
  const int read_only = open(path("r").c_str(), O_RDONLY | O_CREAT, 0600);
  // Ends the test if open failed, because a name made from -1 would be refused for a different
  // reason.
  ASSERT_GE(read_only, 0);
  const std::string name = "/dev/fd/" + std::to_string(read_only);
  EXPECT_EQ(refusal(name), "cannot write " + name + ": Bad file descriptor");
  close(read_only);
  EXPECT_EQ(refusal(name), "cannot write " + name + ": Bad file descriptor");  // now closed
}

TEST_F(OutputTargetTest, LinksLeadToTheFileTheyName) {
  std::ofstream(path("target.json")) << "old\n";
  fs::create_directory(path("sub"));
  // A relative link is read from the folder the link lies in: from sub, ../target.json is the file
  // beside sub. chain.json leads to this link, so resolving it takes two steps, and the second
  // must not start from the current folder.
  fs::create_symlink("../target.json", path("sub/relative.json"));
  fs::create_symlink(path("sub/relative.json"), path("chain.json"));
  const mxd::OutputTarget t = mxd::OutputTarget::resolve(path("chain.json"));
  EXPECT_EQ(t.kind(), mxd::OutputTarget::Kind::kReplace);
  // Both sides are made canonical because the temporary folder may itself lie behind a link, and
  // the same file could then have two spellings.
  EXPECT_EQ(fs::canonical(t.file()), fs::canonical(path("target.json")));
  // existing describes the file found at the end of the links, hence a regular file and not a
  // link. It is null for a new file, so the pointer is checked before the next line reads through
  // it.
  ASSERT_NE(t.existing(), nullptr);
  EXPECT_TRUE(S_ISREG(t.existing()->st_mode));

  // The link is there but its target is not. It is refused rather than creating the file the link
  // names or replacing the link; the loop below, a link to itself, is refused with the system's
  // error for too many links.
  fs::create_symlink("missing.json", path("dangling.json"));
  EXPECT_EQ(refusal(path("dangling.json")), "not writing through dangling symlink '" + path("dangling.json") + "'");
  fs::create_symlink("loop.json", path("loop.json"));
  EXPECT_EQ(refusal(path("loop.json")), "cannot write " + path("loop.json") + ": Too many levels of symbolic links");
}

TEST_F(OutputTargetTest, WhatCanBeKnownBeforeWritingIsRefused) {
  fs::create_directory(path("folder.json"));
  std::ofstream(path("file")) << "x";
  // 256 letters and .json make 261 bytes, more than the 255 a file name can hold, while the path
  // as a whole stays within its own limit.
  const std::string long_name = path(std::string(256, 'n') + ".json");
  // new.json/ does not exist, but the slash at its end names a folder, so it gets the same message
  // as a real one. In the last row a plain file stands where a folder is needed. The reasons after
  // the colon are the system's texts for the errors.
  const struct {
    const char* name;
    std::string out;
    std::string message;
  } cases[] = {
      {"Folder", path("folder.json"), "cannot replace " + path("folder.json") + ": Is a directory"},
      {"TrailingSlash", path("new.json/"), "cannot replace " + path("new.json/") + ": Is a directory"},
      {"NameTooLong", long_name, "cannot write " + long_name + ": File name too long"},
      {"FolderMissing", path("missing/a.json"), "cannot write " + path("missing/a.json") + ": No such file or directory"},
      {"FolderIsAFile", path("file/a.json"), "cannot write " + path("file/a.json") + ": Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.out), c.message);
  }
  // A free name in a folder that exists is accepted, and the null pointer tells a new file from
  // one that will be replaced.
  EXPECT_EQ(mxd::OutputTarget::resolve(path("new.json")).existing(), nullptr);
}

}  // namespace
