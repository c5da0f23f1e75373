/*
 * Turns the command line into one Options value, and afterwards answers questions about it: which
 * format an output or a report takes, and which of the given options shape nothing that is
 * written. One table holds a row per option with its spellings, the formats it shapes and the
 * function that stores its value; the parser, the warnings and the list of drawing options read
 * that same table. A parse first takes out requests for help, the version or a thumbnail, then
 * applies each row as its option is read, and checks combinations once the last argument is in.
 * Mistakes found here are thrown as UsageError.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

#include "convert/model/watched_input.h"
#include "drawing_option_values.h"
#include "output_file.h"

namespace mxd {
namespace {

// "json, svg, dxf, html, pdf or png"
std::string format_choices() {
  std::string text;
  const std::size_t n = formats().size();
  for (std::size_t i = 0; i < n; ++i) {
    // The separator goes in front of a name, and the last name gets " or ": with three names, i =
    // 1 adds ", " and i = 2 adds " or ". A single name gets no separator.
    if (i > 0) text += i + 1 == n ? " or " : ", ";
    text += formats()[i].name;
  }
  return text;
}

// The formats an option shapes, of the summary and the formats table.
class FormatSet {
 public:
  constexpr FormatSet() = default;
  constexpr FormatSet(std::initializer_list<Format> formats) {
    // A format listed twice does no harm, since setting a bit again changes nothing.
    for (Format f : formats) bits_ |= bit(f);
  }
  constexpr bool has(Format f) const { return (bits_ & bit(f)) != 0; }
  constexpr FormatSet operator|(FormatSet other) const { return from_bits(bits_ | other.bits_); }

 private:
  // The enumerator's value is the bit's position, so every Format must have a value below the
  // width of unsigned; beyond it the shift would be undefined.
  static constexpr unsigned bit(Format f) { return 1u << static_cast<unsigned>(f); }
  // Starts from the empty set and fills bits_ directly, because the other constructor takes
  // formats and not a ready bit pattern.
  static constexpr FormatSet from_bits(unsigned bits) {
    FormatSet s;
    s.bits_ = bits;
    return s;
  }
  // With no bit set, has() is false for every format. Shapes uses such a set for with_paper_loop
  // when a row names only one set.
  unsigned bits_ = 0;
};

// A format added to the enum belongs in this list too. Without it, options such as --plugin or
// --strict would be reported as having no effect on a run that writes just the new format.
constexpr FormatSet every_output{Format::kSummary, Format::kJson, Format::kSvg, Format::kDxf,
                                 Format::kHtml,    Format::kPdf,  Format::kPng};
// Neither the summary nor JSON is in this set, so --layers on a run that writes only JSON gets the
// warning that it has no effect on JSON.
constexpr FormatSet drawings{Format::kSvg, Format::kDxf, Format::kHtml, Format::kPdf, Format::kPng};
constexpr FormatSet pdf{Format::kPdf};
constexpr FormatSet png{Format::kPng};
constexpr FormatSet pdf_png{Format::kPdf, Format::kPng};
constexpr FormatSet dxf{Format::kDxf};
// What can carry the contour report (and the batch report, with --report).
constexpr FormatSet contour_reports{Format::kSummary, Format::kJson, Format::kHtml};

// What an option shapes: always, and besides when the PNG takes its page
// from the paper loop: its scale when the loop chooses one (--scale fit, or
// a list of scales), or the whole sheet (--title-block).
struct Shapes {
  // Left implicit on purpose of use: a row of the table can give a plain FormatSet where Shapes is
  // wanted, and with_paper_loop is then empty.
  constexpr Shapes(FormatSet formats, FormatSet with_paper_loop = {})
      : always(formats), with_paper_loop(with_paper_loop) {}
  FormatSet always;
  // Counts only while picture_takes_paper_loop() is true; options_without_effect() then joins it
  // to `always`.
  FormatSet with_paper_loop;
};
// Shared by --paper, --portrait and --landscape, so the three are judged alike when a PNG is
// written.
const Shapes paper_page{pdf, png};

using Apply = std::function<void(Options&, const GivenOption&)>;

// One row per option: its long name, its letter, what it takes (a value
// that may repeat says so in --help), what the value is for the message
// when it is missing, the formats it shapes (every output for an option
// that is not about drawing), and what it does.
struct OptionRow {
  // Without the leading dashes, and null for -o and -d, which have a letter only. Code that reads
  // it has to test for null first, as help_name() does.
  const char* name;
  // Zero where the option has no short form. A row needs at least one of name and letter, since
  // help_name() falls back on the letter.
  char letter;
  Takes takes;
  std::string needs;
  Shapes shapes;
  // Runs while the arguments are still being read, so it sees its own value and what earlier
  // options stored, but not what comes later. A check that depends on other options therefore
  // belongs after read_command_line() in parse_command_line(), unless it works in either order.
  Apply apply;
};

// "dxf,svg": several for a batch.
void set_formats(Options& options, const GivenOption& given) {
  const std::string& list = given.value;
  std::string::size_type from = 0;
  while (true) {
    const std::string::size_type comma = list.find(',', from);
    // The last name, or the only one, has no comma after it, and npos makes substr take the rest.
    // In "dxf,svg" the first round takes "dxf" from 0, the second "svg" from 4. After a trailing
    // comma `from` equals the length, which substr still accepts, and the empty name is looked up
    // like any other.
    const std::string name = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const std::optional<Format> format = format_named(name);
    if (!format) throw UsageError("unknown format '" + name + "' (" + format_choices() + ")");
    // Tested against what is already stored, so the list keeps the order of the command line and
    // holds each format once.
    if (std::find(options.formats.begin(), options.formats.end(), *format) != options.formats.end())
      throw UsageError(given.spelled + " names " + std::string(format_name(*format)) + " twice");
    options.formats.push_back(*format);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
}

// Options that only a batch takes.
constexpr const char* batch_only[] = {"--jobs",     "--dry-run",       "--update",  "--delete",
                                      "--timeout",  "--report",        "--report-format", "--exclude",
                                      "--include",  "--follow-links",  "--files-from", "--from0", "--one-pdf"};

// The report formats by the names --report-format and extensions give them.
constexpr std::pair<const char*, ReportFormat> report_formats[] = {
    {"json", ReportFormat::kJson}, {"jsonl", ReportFormat::kJsonl}, {"csv", ReportFormat::kCsv}};
// Unlike format_choices(), this text is not built from its table: a new row in report_formats
// needs its name added here by hand.
constexpr char report_format_choices[] = "json, jsonl or csv";

// Takes its argument by value because it is lowered in place, so "CSV" and "csv" give the same
// format. An unknown name gives nothing instead of an exception, since the two callers, one with
// an option's value and one with a file's extension, word their messages differently.
std::optional<ReportFormat> report_format_named(std::string name) {
  // The parameter is unsigned char because tolower is undefined for negative values other than
  // EOF, which bytes above 127 become where char is signed.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [known, format] : report_formats)
    if (name == known) return format;
  return std::nullopt;
}



// --exclude and --include: a pattern that names nothing would match nothing,
// or, as "/", every folder; either is a slip.
Apply filter_rule(bool include) {
  // Captured by value, since the function is stored in the static table and outlives this call and
  // its parameter.
  return [include](Options& o, const GivenOption& g) {
    check_pattern(g);
    // Both options append to one list, so their order on the command line is kept. That order
    // carries meaning: the first rule that matches decides.
    o.walk.filters.push_back({include, g.value});
  };
}

void set_orientation(Options& options, Orientation orientation) {
  // kBestFit stands for "neither option given" here. Whichever of the two comes second finds the
  // other's value and throws, so the order on the command line does not matter.
  if (options.drawing.page.orientation != Orientation::kBestFit) throw UsageError("--portrait and --landscape together");
  options.drawing.page.orientation = orientation;
}

// --one-pdf NAME: a PDF file beside the batch's others, of the batch's PDF pages.
void check_one_pdf(const Options& options) {
  // Dereferenced without a test, so the caller has to know that --one-pdf was given.
  const std::string& name = *options.one_pdf;
  // Has to run after all options are read, since --format may follow --one-pdf. With no --format
  // the batch's default is DXF alone, so --one-pdf by itself is refused too.
  const std::vector<Format> written = batch_formats(options);
  if (std::find(written.begin(), written.end(), Format::kPdf) == written.end())
    throw UsageError("--one-pdf gathers the batch's PDF pages: give pdf among the formats (--format ...,pdf)");
  // "all.pdf" passes and "sub/all.pdf" does not: a slash, "." or ".." would lead to a folder or to
  // a place other than directly in OUTDIR.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    throw UsageError("--one-pdf: '" + name + "' is not a file name (it goes in OUTDIR beside the others)");
}

// Used in two places: by thumbnail_options() when the arguments do not have the exact form, and by
// the table's row when the general parser meets the option.
constexpr const char thumbnail_form[] = "--thumbnail takes exactly SIZE FILE OUT and no other option";

// The order of the rows matters to more than the reader: option_specs() copies them in this order,
// and the parse uses the index of a spec to find its row here. Rows may be moved or added freely
// as long as both lists are made from this one.
const std::vector<OptionRow>& option_rows() {
  using T = Takes;
  // Built on the first call and kept to the end of the program, so the pointers option_named()
  // gives out stay valid. It must not be changed after that.
  static const std::vector<OptionRow> rows = {
      {"plugin", 0, T::kValue, "a library", every_output, [](Options& o, const GivenOption& g) { o.plugin = g.value; }},
      {"format", 0, T::kValue, format_choices(), every_output, set_formats},
      {nullptr, 'o', T::kValue, "an output file", every_output,
       [](Options& o, const GivenOption& g) { o.output = g.value; }},
      {"strict", 0, T::kNothing, "", every_output, [](Options& o, const GivenOption&) { o.strict = true; }},
      {"quiet", 'q', T::kNothing, "", every_output, [](Options& o, const GivenOption&) { o.quiet = true; }},
      {"verbose", 'v', T::kNothing, "", every_output, [](Options& o, const GivenOption&) { o.verbose = true; }},
      {"max-memory", 0, T::kValue, "megabytes", every_output, [](Options& o, const GivenOption& g) {
         // memory_limit_of() reports a bad value as std::invalid_argument. It is passed on with
         // the same text as a UsageError, so that it is treated as a mistake on the command line.
         try {
           o.max_memory_mb = memory_limit_of(g.value);
         } catch (const std::invalid_argument& e) {
           throw UsageError(e.what());
         }
       }},
      {"help", 'h', T::kNothing, "", every_output, [](Options& o, const GivenOption&) { o.help = true; }},
      {"version", 0, T::kNothing, "", every_output, [](Options& o, const GivenOption&) { o.version = true; }},
      // Only in its own form, which the parse takes before the table.
      {"thumbnail", 0, T::kValue, "SIZE FILE OUT", every_output,
       [](Options&, const GivenOption&) { throw UsageError(thumbnail_form); }},

      {nullptr, 'd', T::kValue, "an output folder", every_output,
       [](Options& o, const GivenOption& g) { o.output_dir = g.value; }},
      {"jobs", 'j', T::kValue, "a number of workers", every_output, [](Options& o, const GivenOption& g) {
         // The cast to unsigned relies on whole_number_of() keeping to the limit of 1024 passed to
         // it.
         o.jobs = static_cast<unsigned>(whole_number_of(g, 1024, "a number of workers"));
       }},
      {"dry-run", 'n', T::kNothing, "", every_output, [](Options& o, const GivenOption&) { o.dry_run = true; }},
      {"update", 0, T::kNothing, "", every_output, [](Options& o, const GivenOption&) { o.update = true; }},
      {"delete", 0, T::kNothing, "", every_output, [](Options& o, const GivenOption&) { o.delete_outputs = true; }},
      {"timeout", 0, T::kValue, "seconds", every_output,
       [](Options& o, const GivenOption& g) { o.timeout_seconds = seconds_of(g); }},
      {"report", 0, T::kValue, "a report file", every_output,
       [](Options& o, const GivenOption& g) { o.report = g.value; }},
      {"report-format", 0, T::kValue, report_format_choices, every_output,
       [](Options& o, const GivenOption& g) {
         // The same lookup serves the extension of the report file, so both accept the same names
         // in either case.
         const std::optional<ReportFormat> format = report_format_named(g.value);
         if (!format) throw UsageError("unknown report format '" + g.value + "' (" + report_format_choices + ")");
         o.report_format = *format;
       }},
      {"exclude", 0, T::kValues, "a pattern", every_output, filter_rule(false)},
      {"include", 0, T::kValues, "a pattern", every_output, filter_rule(true)},
      {"follow-links", 0, T::kNothing, "", every_output,
       [](Options& o, const GivenOption&) { o.walk.follow_links = true; }},
      {"files-from", 0, T::kValue, "a list of inputs", every_output,
       [](Options& o, const GivenOption& g) { o.files_from = g.value; }},
      {"from0", '0', T::kNothing, "", every_output,
       [](Options& o, const GivenOption&) { o.files_from_nul_separated = true; }},
      {"one-pdf", 0, T::kValue, "a file name", every_output,
       [](Options& o, const GivenOption& g) { o.one_pdf = g.value; }},

      {"layers", 0, T::kValue, "a list of layers", drawings, [](Options& o, const GivenOption& g) {
         // Records that a list was given, apart from what the list holds, so the two have to be
         // set together.
         o.drawing.layers.only_listed = true;
         o.drawing.layers.listed = layer_list_of(g.value);
       }},
      {"all-layers", 0, T::kNothing, "", drawings,
       [](Options& o, const GivenOption&) { o.drawing.layers.all_layers = true; }},
      {"paper", 0, T::kValue, "a paper", paper_page,
       [](Options& o, const GivenOption& g) { o.drawing.page.papers = papers_of(g.value); }},
      {"portrait", 0, T::kNothing, "", paper_page,
       [](Options& o, const GivenOption&) { set_orientation(o, Orientation::kPortrait); }},
      {"landscape", 0, T::kNothing, "", paper_page,
       [](Options& o, const GivenOption&) { set_orientation(o, Orientation::kLandscape); }},
      {"scale", 0, T::kValue, "a scale", pdf_png,
       [](Options& o, const GivenOption& g) { o.drawing.page.scales = scales_of(g.value); }},
      {"title-block", 0, T::kNothing, "", pdf_png,
       [](Options& o, const GivenOption&) { o.drawing.page.title_block = true; }},
      {"title", 0, T::kValue, "a title", pdf_png,
       [](Options& o, const GivenOption& g) { o.drawing.page.title = title_of(g.value); }},
      {"scale-label", 0, T::kNothing, "", pdf_png,
       [](Options& o, const GivenOption&) { o.drawing.page.scale_label = true; }},
      {"margin", 0, T::kValue, "millimetres", pdf_png,
       [](Options& o, const GivenOption& g) { o.drawing.page.margin_mm = margin_of(g.value); }},
      {"mono", 0, T::kNothing, "", pdf_png, [](Options& o, const GivenOption&) { o.drawing.page.mono = true; }},
      {"size", 0, T::kValue, "pixels", png,
       [](Options& o, const GivenOption& g) { o.drawing.picture.size_pixels = picture_size_of(g.value); }},
      {"transparent", 0, T::kNothing, "", png,
       [](Options& o, const GivenOption&) { o.drawing.picture.transparent = true; }},
      {"dxf-version", 0, T::kValue, "12 or 2000", dxf,
       [](Options& o, const GivenOption& g) { o.drawing.dxf_version = dxf_version_of(g.value); }},
      {"dxf-profile", 0, T::kValue, "drawing or cam", dxf,
       [](Options& o, const GivenOption& g) { o.drawing.dxf_profile = dxf_profile_of(g.value); }},
      {"join-tolerance", 0, T::kValue, "millimetres", dxf | contour_reports,
       [](Options& o, const GivenOption& g) { o.drawing.contours.join_tolerance_mm = join_tolerance_of(g.value); }},
      {"circles-as-circles", 0, T::kNothing, "", dxf,
       [](Options& o, const GivenOption&) { o.drawing.cam.circles_as_circles = true; }},
      {"holes", 0, T::kValue, "circles, points or both", dxf,
       [](Options& o, const GivenOption& g) { o.drawing.cam.holes = holes_of(g.value); }},
      {"annotations", 0, T::kNothing, "", dxf,
       [](Options& o, const GivenOption&) { o.drawing.cam.annotations = true; }},
      {"layer-map", 0, T::kValue, "a CSV file", dxf,
       [](Options& o, const GivenOption& g) { read_layer_map(g.value, o.drawing); }},
      {"contours", 0, T::kNothing, "", contour_reports,
       [](Options& o, const GivenOption&) { o.drawing.contours.report = true; }},
      {"threads", 0, T::kValue, "a number of threads", FormatSet{Format::kSvg, Format::kDxf, Format::kHtml, Format::kPdf},
       [](Options& o, const GivenOption& g) {
         // The limit here is 256, again what makes the cast fit. PNG is not among this row's
         // formats, so --threads on a run that writes only PNG is named in a warning.
         o.drawing.writing.threads = static_cast<unsigned>(whole_number_of(g, 256, "a number of threads"));
       }},
  };
  return rows;
}

// The table as the parser reads it.
const std::vector<OptionSpec>& option_specs() {
  // One spec for each row and in the same order, so index i means the same option in both lists.
  // Leaving a row out or sorting here would make the parse apply the wrong row.
  static const std::vector<OptionSpec> specs = [] {
    std::vector<OptionSpec> s;
    // Only what is needed to recognise an option and its value goes over; what it shapes and does
    // stays in the row.
    for (const OptionRow& row : option_rows()) s.push_back({row.name, row.letter, row.takes, row.needs});
    return s;
  }();
  return specs;
}

// The name --help gives it: the long one where there is one.
std::string help_name(const OptionRow& row) {
  // Gives "--jobs" for the jobs row, however the user typed it, and "-o" for the row without a
  // long name. This text is the key by which options are recorded and found again, so the names in
  // batch_only and cam_only have to be written exactly in this form.
  return row.name != nullptr ? "--" + std::string(row.name) : std::string("-") + row.letter;
}

// The reverse of help_name(). It gives null for a name no row has, which includes the short form
// of an option that also has a long one: "--jobs" is found, "-j" is not.
const OptionRow* option_named(const std::string& name) {
  for (const OptionRow& row : option_rows())
    if (name == help_name(row)) return &row;
  return nullptr;
}

// "PNG", "SVG or DXF", "the summary".
std::string formats_text(const std::vector<Format>& written) {
  std::string text;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (i > 0) text += i + 1 == written.size() ? " or " : ", ";
    // Handled before format_name() is asked, so the summary is worded with its article and stays
    // in lower case while the format names get capitals.
    if (written[i] == Format::kSummary) {
      text += "the summary";
      continue;
    }
    std::string name(format_name(written[i]));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    text += name;
  }
  return text;
}

// A file manager gives the size and both names, nothing else: no option may
// sit beside them, nor be read from a file name that starts with '-'.
Options thumbnail_options(const std::vector<std::string>& args) {
  // The count is tested first, which keeps args[0] and the indexes further down within range. It
  // also keeps out any fifth argument, so the general parser is not needed on this path.
  if (args.size() != 4 || args[0] != "--thumbnail") throw UsageError(thumbnail_form);
  Options options;
  options.thumbnail = true;
  options.quiet = true;
  // Has the effect of --format png: output_format() can then settle on PNG even when OUT has no
  // extension.
  options.formats = {Format::kPng};
  options.drawing.picture.size_pixels = picture_size_of(args[1]);
  options.drawing.writing.threads = 1;
  // Tested here because this path returns without reaching the check for empty input names in
  // parse_command_line().
  if (args[2].empty() || args[3].empty()) throw UsageError("--thumbnail: a file name is empty");
  options.input = args[2];
  // The one file is stored both as the input and as a list of one, the same state an ordinary
  // parse leaves for a single operand.
  options.inputs = {args[2]};
  options.output = args[3];
  // The ordinary parse ends with this check as well; this path returns before getting there, so it
  // makes its own call.
  check_drawing_options(options.drawing);
  return options;
}

}  // namespace

namespace {

// The help is kept in two pieces because usage_text() puts the bounds, which it works out, between
// them. The text is written by hand and not made from the option table, so a new or changed row
// needs its lines here or in usage_tail. Defaults quoted in it, such as 1600 pixels or 10 mm, are
// plain text too and do not follow a change in the code.
const char usage_head[] =
    "usage: mxdimport [--plugin LIB] [--format json|svg|dxf|html|pdf|png] [-o OUT] [--strict] [-q|-v]\n"
    "                 [--max-memory MB] [drawing options] FILE.mxd\n"
    "       mxdimport --thumbnail SIZE FILE OUT\n"
    "       mxdimport -o OUT.pdf [options] FILE.mxd FILE.mxd...\n"
    "       mxdimport -d OUTDIR [--format F[,F...]] [-j N] [-n] [--update [--delete]] [--timeout S]\n"
    "                 [--max-memory MB] [--report FILE [--report-format F]] [--one-pdf NAME]\n"
    "                 [--strict] [-q|-v]\n"
    "                 [--exclude GLOB] [--include GLOB] [--follow-links] [--files-from LIST [-0]]\n"
    "                 [drawing options] INPUT...\n"
    "\n"
    "Reads a WinMAX drawing through the import plug-in and writes what it gives;\n"
    "with -d, converts many. FILE.mxd '-' is standard input (a pipe or a file).\n"
    "\n"
    "  --plugin LIB     the plug-in to load (default: libvelder.so beside mxdimport,\n"
    "                   else in ../lib/velder from it)\n"
    "  --format FORMAT  json, svg, dxf, html, pdf or png (default: from the extension of OUT;\n"
    "                   json for -o -)\n"
    "  -o OUT           write the model to OUT ('-' for standard output);\n"
    "                   without it a short summary goes to standard output. With several\n"
    "                   FILEs, OUT is a PDF of one page each, in order, each drawing read\n"
    "                   in a worker process of its own and on its own paper and scale; one\n"
    "                   that cannot be read or does not fit is left out (exit 1)\n"
    "  --strict         exit with 3 when the file was read but an item failed\n"
    "  -q, --quiet      do not print the plug-in's messages on standard error\n"
    "  -v, --verbose    print each of the plug-in's messages each time it comes, the\n"
    "                   paper and scale each PDF and PNG was drawn on, and in a batch\n"
    "                   each input's outputs (not with -q)\n"
    "  --max-memory MB  stop reading FILE once the program holds more than MB megabytes\n"
    "                   (exit 1, nothing written). Default: 1024 for a pipe, FIFO or\n"
    "                   device, which has no size that bounds its read; none for a file\n"
    "  -h, --help       show this text\n"
    "  --version        show the program's version, the plug-in it loads and what\n"
    "                   draws PDF and PNG\n"
    "\n"
    "A value follows its option after a space or '=' ('--jobs 4', '--jobs=4'), or\n"
    "is attached to a short one ('-j4'); short flags bundle ('-qn'). A long option\n"
    "may be shortened while it names one option; '--' ends the options. An option\n"
    "given twice is a usage error.\n"
    "\n"
    "Drawing options (an option that shapes none of the formats written is named\n"
    "in a warning):\n"
    "  --layers LIST    SVG, DXF, HTML, PDF, PNG: only these layers' items (numbers\n"
    "                   0-255 or names, by commas); a listed layer is drawn even when\n"
    "                   it is switched off\n"
    "  --all-layers     SVG, DXF, HTML, PDF, PNG: draw switched-off layers too\n"
    "  --paper P,...    PDF: fit (the drawing plus margins, the default), A4, A3, A2, A1, A0,\n"
    "                   letter or WxH in mm, or a list of them to try in order (fit only\n"
    "                   alone); the drawing is centred on the paper. The PNG's too when\n"
    "                   the papers choose its scale (--scale fit or a list of scales) or\n"
    "                   with --title-block\n"
    "  --portrait, --landscape\n"
    "                   PDF: the paper's orientation (default: the one that fits,\n"
    "                   landscape first; with --scale fit the one that fits larger);\n"
    "                   the PNG's when --paper shapes it\n"
    "  --scale S,...    PDF, PNG: 1:N or N:1 (one drawing unit is one millimetre at 1:1;\n"
    "                   default 1:1; in a PNG it sets the drawing against its margins and\n"
    "                   pens), a list of them to try in order, or fit alone (as large as\n"
    "                   the paper allows). Each paper in turn is tried at each scale in\n"
    "                   turn, and the first that fits wins; the PNG takes its scale\n"
    "  --title-block    PDF, PNG: a title block in the manner of ISO 7200, 180 x 23 mm in\n"
    "                   the sheet's lower right corner: the title, the file's name, the\n"
    "                   scale, the paper, the file's date (UTC), the sheet number and this\n"
    "                   program's version, as real text. The drawing keeps 5 mm clear of\n"
    "                   it. The PNG is then the whole sheet, as the PDF's page\n"
    "  --title TEXT     PDF, PNG: the title block's title (default: the file's name\n"
    "                   without its extension); too long for its field, it is made\n"
    "                   smaller, then cut\n"
    "  --scale-label    PDF, PNG: the scale under the drawing (in the block instead with\n"
    "                   --title-block)\n"
    "  --margin MM      PDF, PNG: margin on the paper in mm (default 10)\n"
    "  --mono           PDF, PNG: black on white\n"
    "  --size PIXELS    PNG: the longer side (default 1600)\n"
    "  --transparent    PNG: no white background\n"
    "  --dxf-version V  DXF: 12 (the default) or 2000\n"
    "  --dxf-profile P  DXF: drawing (the default: the drawing as drawn) or cam, for a\n"
    "                   CAM program: only the geometry, each contour one polyline with\n"
    "                   its arcs as bulges, closed where it closes (outer contours\n"
    "                   anticlockwise, those inside one clockwise), full circles as\n"
    "                   closed polylines, holes as POINTs on layers DRILL_<diameter>;\n"
    "                   texts, dimensions, dashed, dotted and chain lines and the items\n"
    "                   of switched-off layers left out\n"
    "  --join-tolerance MM\n"
    "                   cam profile and --contours: ends closer than MM are joined, at\n"
    "                   their midpoint (default 0.01)\n"
    "  --circles-as-circles\n"
    "                   cam profile: full circles as CIRCLE entities\n"
    "  --holes H        cam profile: the holes as points, circles or both (the default)\n"
    "  --annotations    cam profile: keep what it leaves out, as drawn\n"
    "  --layer-map FILE DXF: layers renamed by FILE, a CSV file of lines 'drawing layer,\n"
    "                   DXF layer name[, colour]' (a layer number 0-255 or a name, a\n"
    "                   name of digits in quotes); the cam profile keeps whatever is on a\n"
    "                   layer it names\n"
    "  --contours       the summary, JSON, HTML and a batch's report: per layer the closed\n"
    "                   contours (area, length), the open chains (ends, gaps), where three\n"
    "                   or more pieces meet and where pieces cross; HTML rings the open ends\n"
    "  --threads N      SVG, DXF, HTML, PDF: format on N threads (default: one per processor,\n"
    "                   at most 8; in a batch the workers share the processors)\n"
    "\n";

// Starts with a line break because the bounds in front of it end with just one, and an empty line
// should separate the two. The defaults it states for --format and --report-format have to agree
// with batch_formats() and report_format().
const char usage_tail[] =
    "\n"
    "Thumbnails (for a file manager's thumbnailer entry):\n"
    "  --thumbnail SIZE FILE OUT\n"
    "                   write a PNG of FILE whose longer side is SIZE pixels to OUT,\n"
    "                   with no other option. Made for files nobody chose to open: one\n"
    "                   thread, 10 s of processor time, 512 MB of address space, and a\n"
    "                   FILE that does not begin with the drawing mark is refused before\n"
    "                   the plug-in sees it. Exit 0 written, 1 anything else (nothing\n"
    "                   written, no file left behind).\n"
    "\n"
    "Batch conversion:\n"
    "  -d OUTDIR        write into OUTDIR (made when missing). A file INPUT is written\n"
    "                   straight into it; a folder INPUT converts every *.mxd beneath\n"
    "                   it (any case) and appears in OUTDIR under its own name with its\n"
    "                   subfolders, as a recursive copy has it. Outputs get the lower-case\n"
    "                   extension of their format.\n"
    "  --format F,...   the formats to write, each from one read (default: dxf)\n"
    "  -j, --jobs N     N inputs at once, each in a worker process (default: one per core)\n"
    "  -n, --dry-run    plan the batch and print the line each input would get, with the\n"
    "                   outputs it would write (up to date and still broken as --update\n"
    "                   finds them, and what --delete would delete); write nothing, make\n"
    "                   no OUTDIR (exit 0)\n"
    "  --update         skip an input whose outputs are all up to date: made from its\n"
    "                   content as it is now (size, time, content hash), with the\n"
    "                   options that shape them, by this program and plug-in, and not\n"
    "                   changed since; an unchanged input that could not be read is\n"
    "                   'still broken' and not tried again. What the batch knows is in\n"
    "                   OUTDIR/.mxdimport-manifest; one batch at a time works in OUTDIR\n"
    "  --delete         with --update: delete the outputs the manifest lists whose input\n"
    "                   is gone from a folder INPUT (never any other file); a folder\n"
    "                   INPUT that holds no drawing at all keeps them, with a warning\n"
    "  --timeout S      stop a worker after S seconds (default 300)\n"
    "  --max-memory MB  limit each worker's address space to MB megabytes (default: none)\n"
    "  --report FILE    write a report of the run and of every input to FILE ('-' for\n"
    "                   standard output, the result lines then on standard error)\n"
    "  --report-format F\n"
    "                   json (one object), jsonl (a line per input as each ends) or\n"
    "                   csv (a row per input); default: from FILE's extension, json\n"
    "                   for '-' and a name without one\n"
    "  --one-pdf NAME   also gather the PDF pages of the batch into OUTDIR/NAME, in input\n"
    "                   order (with pdf among the formats); with --update it is made\n"
    "                   again every run from the pages of all inputs, up to date or not,\n"
    "                   and is not in the manifest\n"
    "  --exclude GLOB   leave out the drawings beneath a folder INPUT that GLOB matches\n"
    "  --include GLOB   keep them; both may be given more than once, and the first that\n"
    "                   matches decides (as in rsync). GLOB is matched against the path\n"
    "                   below the INPUT folder: without a '/' the file's name at any depth,\n"
    "                   with one the whole path; '**' as a whole name stands for any\n"
    "                   folders, or none; case matters. A GLOB that ends in '/' matches\n"
    "                   folders, and a folder it excludes is not entered; folders are\n"
    "                   otherwise always entered. A file named as an INPUT is converted.\n"
    "  --follow-links   enter linked folders too (a link back up is skipped)\n"
    "  --files-from LIST\n"
    "                   more INPUTs, one a line, from LIST ('-' for standard input),\n"
    "                   each placed in OUTDIR as if it were named on the command line\n"
    "  -0, --from0      the names in LIST end with a NUL byte (as find's '-print0' writes)\n"
    "A drawing reached by two names (a link, a hard link) is converted under each.\n"
    "One line per input on standard output, in input order, with its status, its\n"
    "items (those that failed counted by reason) and how many outputs it has:\n"
    "  archive/a.mxd: ok, 3844 items (51 failed: 51 unsupported figures), 5 outputs\n"
    "The status is ok, up to date, still broken, failed (not read: empty file, not\n"
    "a WinMAX drawing, cut short or damaged, and where; a link named *.mxd whose\n"
    "file is gone; a folder that cannot be read), not written or partly written\n"
    "(why, on a line of its own below; among them inputs whose outputs collide,\n"
    "ignoring case), crashed (signal N), timeout, out of memory or skipped (a link\n"
    "loop). An interrupt prints one line for the inputs that did not run. After the\n"
    "closing line the inputs that failed are listed again, 20 at the most. An input's\n"
    "outputs replace the old ones only when all of them are complete.\n"
    "Exit status: 0 every input read and written (or still broken), 1 any was not,\n"
    "2 usage error (nothing done), 3 with --strict when all were written but an\n"
    "item failed.\n"
    "\n"
    "On standard error every line about a drawing begins with the program and the\n"
    "drawing ('mxdimport: a.mxd: '). The plug-in's messages are printed once the\n"
    "drawing is done, identical ones once with their count ('(12 times)'), and the\n"
    "writers' warnings about items left out once for each reason; -v prints each.\n"
    "The JSON model and the report keep every message as the plug-in gave it.\n"
    "\n"
    "OUT is written only when the file was read: to a temporary file beside it,\n"
    "renamed into place when complete, so an existing OUT is replaced whole or\n"
    "stays as it was. A symlinked OUT replaces the file it points to; a device or\n"
    "FIFO (/dev/null) is written in place; /dev/stdout and /dev/fd/N mean the open\n"
    "descriptor. An existing OUT keeps its mode.\n"
    "\n"
    "Exit status: 0 read and written, 1 not read (nothing written) or plug-in not\n"
    "loadable or output not written (an old OUT stays as it was), 2 usage error\n"
    "or a drawing that does not fit its paper (nothing written), 3 an item failed\n"
    "(with --strict; the output is written).\n";

}  // namespace

std::string usage_text() {
  // The bounds from their one table, as the messages give them.
  std::string bounds = "Bounds, the same for PDF and PNG; a value outside them is a usage error:\n";
  for (const OptionBounds& b : drawing_bounds) {
    std::string option = "  " + std::string(b.option);
    // Pads the option to 13 columns so that the bounds line up: a name of 8 characters makes 10
    // with the two blanks in front and gets 3 more. It would also cut off a longer text, so a name
    // may have 11 characters at the most, or 10 to leave a gap.
    option.resize(13, ' ');
    bounds += option + bounds_text(b) + "\n";
  }
  // Rounds to a whole number first, since std::to_string on a double prints six decimals: 14.6
  // comes out as "15" and not as "14.600000".
  const auto number = [](double n) { return std::to_string(std::lround(n)); };
  // The figures in this paragraph come from the constants as well. The largest side is kept in
  // points, so it is divided by points_per_mm to be shown in millimetres, while the smallest side
  // is shown in units as it is.
  bounds += "A drawing whose page (the fit page, or the PNG's: its extent at the scale\n"
            "plus the margins) would be larger is refused (exit 2); --scale fit gives at\n"
            "most " + scale_text(bounds_of(Bounded::kScale).most) + ". A PDF page beyond " +
            number(max_page_units / points_per_mm) + " mm a side is in units of several\n"
            "points (its UserUnit), which readers scale back to the true size; its shorter\n"
            "side is then at least " + number(min_page_units) + " such units.\n";
  return usage_head + bounds + usage_tail;
}

// Throws UsageError for the first mistake found and otherwise returns options whose combinations
// have been checked. Help comes before everything else, then the version, then the thumbnail form.
// Since these are answered before the rest of the line is parsed, a mistake elsewhere does not
// keep the help from being shown.
Options parse_command_line(const std::vector<std::string>& args) {
  Options options;
  if (asks_for_help(args)) {
    options.help = true;
    return options;
  }
  if (given_before_operands(args, "--version")) {
    options.version = true;
    return options;
  }
  // Has to come before read_command_line(), where the row for --thumbnail does nothing but throw.
  if (given_before_operands(args, "--thumbnail")) return thumbnail_options(args);

  std::vector<std::string> operands;
  // Each option given, as it was spelled, for the messages.
  std::vector<std::pair<std::string, std::string>> spelled;  // --help's name, as given
  // Finds how the user typed an option, by its name in --help: for "--jobs" this can be "-j". Null
  // means the option was not given. The pointer leads into `spelled` and may dangle once another
  // option is added, so it is meant to be used at once.
  const auto as_given = [&](const std::string& name) -> const std::string* {
    for (const auto& [help, given] : spelled)
      if (help == name) return &given;
    return nullptr;
  };
  read_command_line(
      args, option_specs(),
      [&](const GivenOption& g) {
        const OptionRow& row = option_rows()[g.index];
        // Applied before anything is recorded, so a value that is refused throws and leaves no
        // entry behind.
        row.apply(options, g);
        const std::string name = help_name(row);
        // Help or version may have been set by this very row, for instance from a bundle of short
        // flags. From then on only that answer is returned, so there is no use in recording
        // options.
        if (options.help || options.version) return;
        if (as_given(name) != nullptr) {  // a repeatable one again
          // The values are gathered in the entry that exists: --exclude a --exclude b leaves one
          // entry with the values a and b. That way options_without_effect() names the option once
          // at most.
          for (GivenSetting& given : options.given)
            if (given.name == name) given.values.push_back(g.value);
          return;
        }
        options.given.push_back({name, row.takes, {}});
        // A flag keeps an empty list of values, which tells it apart from an option given with an
        // empty value.
        if (row.takes != Takes::kNothing) options.given.back().values.push_back(g.value);
        // Added only the first time, so a repeated option is quoted in messages as it was first
        // typed.
        spelled.emplace_back(name, g.spelled);
      },
      [&](const std::string& operand) { operands.push_back(operand); });
  if (options.help || options.version) {
    // A fresh value, so that nothing the other options stored comes along with the answer. When
    // both were asked for, help wins.
    Options answer;
    (options.help ? answer.help : answer.version) = true;
    return answer;
  }

  // Both pointers can be dereferenced without a test: the two flags are set only by their rows,
  // and each row applied up to here has been recorded.
  if (options.quiet && options.verbose)
    throw UsageError(*as_given("--quiet") + " and " + *as_given("--verbose") + " together");
  // With --files-from the list may supply all the inputs, so having no operand is then no mistake.
  if (operands.empty() && !options.files_from) throw UsageError("no input file");
  // Several drawings without -d are the pages of one PDF.
  const bool pdf_pages = !options.output_dir && operands.size() > 1 && options.output && *options.output != "-" &&
                         output_format(options, names_a_stream(*options.output)) == Format::kPdf;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    // Thrown at i = 1 if at all, so the message names the first two inputs however many there are.
    if (i > 0 && !options.output_dir && !pdf_pages)
      throw UsageError("more than one input file ('" + operands[0] + "' and '" + operands[i] +
                       "'); -d OUTDIR converts several, -o OUT.pdf draws them as the pages of one PDF");
    if (operands[i].empty()) throw UsageError("the input file name is empty");
    // Comparing the optional with "-" is simply false when --files-from was not given, so it needs
    // no test of its own. Standard input can be read through once only, which is why the two uses
    // exclude each other.
    if (operands[i] == "-" && options.files_from == "-")
      throw UsageError("--files-from - and the INPUT - would both read standard input");
  }
  if (options.files_from_nul_separated && !options.files_from)
    throw UsageError(*as_given("--from0") + " needs --files-from LIST");
  // Copied before the next line moves the vector away. When the names come only from --files-from,
  // input stays at its default and inputs is empty.
  if (!operands.empty()) options.input = operands[0];
  options.inputs = std::move(operands);
  // With -d the options of a batch are checked against each other; without it, having any of them
  // is the mistake.
  if (options.output_dir) {
    if (options.output) throw UsageError("-o and -d together (-o writes one file, -d a folder of them)");
    if (options.delete_outputs && !options.update)
      throw UsageError("--delete needs --update");
    if (options.report_format && !options.report) throw UsageError(*as_given("--report-format") + " needs --report FILE");
    if (options.one_pdf) check_one_pdf(options);
  } else {
    // The first match in the order of batch_only is reported, which need not be the first on the
    // command line. The message quotes the option as it was typed.
    for (const char* name : batch_only)
      if (const std::string* given = as_given(name)) throw UsageError(*given + " needs -d OUTDIR");
    // Past this line a run without -d has one format at most, which is why output_format() need
    // look only at the first.
    if (options.formats.size() > 1) throw UsageError("several formats need -d OUTDIR");
  }
  // Comes last because it is handed all the drawing options together, and each of them may still
  // change until the whole line has been read.
  check_drawing_options(options.drawing);
  return options;
}

// Options of the cam profile alone, and what has them shape something.
constexpr const char* cam_only[] = {"--circles-as-circles", "--holes", "--annotations"};

// Gives at most one line for each option recorded in the parse, in the order they were given. The
// special cases come first and end with `continue`, so an option they have dealt with is not named
// again by the general test at the end. `written` holds the formats this run really writes,
// defaults included.
std::vector<std::string> options_without_effect(const Options& options, const std::vector<Format>& written) {
  std::vector<std::string> lines;
  // Nothing is recorded in options.given for a thumbnail, so there would be nothing to go through.
  if (options.thumbnail) return lines;
  const bool paper_loop = picture_takes_paper_loop(options.drawing.page);
  const bool cam = options.drawing.dxf_profile == DxfProfile::kCam;
  const bool dxf_written = std::find(written.begin(), written.end(), Format::kDxf) != written.end();
  // True when a contour report was asked for and also has somewhere to go: the batch report, or
  // one of the written formats that can carry it.
  const bool reported = options.drawing.contours.report &&
                        (options.report || std::any_of(written.begin(), written.end(), [](Format f) {
                           return contour_reports.has(f);
                         }));
  for (const GivenSetting& given : options.given) {
    const std::string& name = given.name;
    const OptionRow* row = option_named(name);
    // The names recorded by the parse come from help_name() and so have a row; a name without one
    // is passed over.
    if (row == nullptr) continue;
    // `written` does not contain the report file. With --format dxf, --contours and --report
    // r.json, the general test below would find no format that carries contours and would warn,
    // though the report does.
    if (name == "--contours" && options.output_dir && options.report) continue;  // the batch report has it
    // Applies only when a DXF is written, because then the missing profile is the reason. On a run
    // that writes only PDF, --holes falls through to the general test and is said to have no
    // effect on PDF.
    if (dxf_written && !cam && std::find(std::begin(cam_only), std::end(cam_only), name) != std::end(cam_only)) {
      lines.push_back(name + " has no effect without --dxf-profile cam");
      continue;
    }
    // The tolerance is used by the cam profile and by the contour report. Its row includes DXF, so
    // for a DXF in the drawing profile and without --contours the general test would stay silent;
    // this one catches that case.
    if (name == "--join-tolerance" && !(dxf_written && cam) && !reported) {
      lines.push_back(name + " has no effect without --dxf-profile cam or --contours");
      continue;
    }
    // For --paper the fixed part is PDF alone. When only a PNG is written, PNG is added if the
    // picture takes its page from the paper loop, and no line comes out; if it does not, the line
    // says that --paper has no effect on PNG.
    const FormatSet shaped = row->shapes.always | (paper_loop ? row->shapes.with_paper_loop : FormatSet{});
    if (std::none_of(written.begin(), written.end(), [&](Format f) { return shaped.has(f); }))
      lines.push_back(name + " has no effect on " + formats_text(written));
  }
  return lines;
}

// Decides by a single test, whether the option can shape the JSON model. --layers and --holes are
// therefore in the list, while --contours and --join-tolerance are not, since their formats
// include JSON. The formats that depend on the paper loop are joined in whatever the options say,
// as no options are looked at here.
std::vector<std::string> drawing_option_names() {
  std::vector<std::string> names;
  // Every other option shapes every output, the JSON model among them.
  for (const OptionRow& row : option_rows())
    if (!(row.shapes.always | row.shapes.with_paper_loop).has(Format::kJson)) names.push_back(help_name(row));
  return names;
}

// Standard output, a descriptor, a FIFO or a name without an extension
// take JSON, as they always have; an extension that names none of the
// formats is more likely a slip than a wish for JSON.
ReportFormat report_format(const Options& options) {
  // An explicit format wins, whatever the file is called, so --report-format csv with r.json gives
  // CSV.
  if (options.report_format) return *options.report_format;
  // Needs --report to have been given when --report-format was not; the optional is not tested
  // here.
  const std::string& report = *options.report;
  const std::string::size_type slash = report.rfind('/');
  // Only the last part of the path is searched for a dot. In "runs.d/out" the dot belongs to the
  // folder, so the name has no extension and gives JSON.
  const std::string name = slash == std::string::npos ? report : report.substr(slash + 1);
  const std::string::size_type dot = name.rfind('.');
  // A dot in first place marks a hidden file and not an extension, so ".csv" gives JSON.
  if (report == "-" || dot == std::string::npos || dot == 0 || names_a_stream(report)) return ReportFormat::kJson;
  // "r.CSV" gives CSV, since the lookup ignores case. "r.txt", and "r." with nothing after the
  // dot, match no name and end in the error below.
  if (const std::optional<ReportFormat> format = report_format_named(name.substr(dot + 1))) return *format;
  throw UsageError("cannot tell the format of the report " + report + " from its extension; use --report-format " +
                   report_format_choices);
}

// The default of a batch is set here, so callers should ask this function and not read
// options.formats, which stays empty when --format was not given. The order of the list is the
// order in which the formats were named.
std::vector<Format> batch_formats(const Options& options) {
  return options.formats.empty() ? std::vector<Format>{Format::kDxf} : options.formats;
}

// Settles the format of a run without -d. No -o means the summary, --format comes before the
// extension, and the extension before the default for streams. It is also called during the parse,
// to find out whether several inputs are the pages of one PDF, so its errors can appear there.
Format output_format(const Options& options, bool output_is_a_stream) {
  if (!options.output) {
    // Only the summary is printed without -o, so a format would have nothing to apply to; refusing
    // it keeps the option from being dropped silently.
    if (!options.formats.empty()) throw UsageError("--format needs -o OUT (-o - for standard output)");
    return Format::kSummary;
  }
  const std::string& out = *options.output;
  const std::string::size_type dot = out.rfind('.');
  const std::string::size_type slash = out.rfind('/');
  std::optional<Format> format;
  // The dot has to come after the last slash: in "v1.2/out" it belongs to the folder. Unlike in
  // report_format(), a dot in first place counts here, so ".svg" is taken as SVG.
  const bool has_extension = out != "-" && dot != std::string::npos && (slash == std::string::npos || dot > slash);
  // May still leave `format` empty, when there is an extension but it names no format.
  if (has_extension) format = format_named(out.substr(dot + 1));
  if (!options.formats.empty()) {
    // A stream's name says nothing of what goes through it.
    const Format asked = options.formats.front();
    // Only two known formats can contradict each other. With --format dxf, "a.svg" is refused,
    // while a name whose extension means nothing here is accepted and gets DXF.
    if (format && *format != asked && !output_is_a_stream)
      throw UsageError("-o " + out + " names a " + std::string(format_name(*format)) + " file, but --format says " +
                       std::string(format_name(asked)));
    return asked;
  }
  if (out == "-") return Format::kJson;
  // A FIFO named p.svg keeps the SVG its name asks for; only a stream without an extension falls
  // back on JSON. A stream whose extension names no format goes on to the error below.
  if (!has_extension && output_is_a_stream) format = Format::kJson;
  if (!format) {
    std::string choices;
    // Built from the table of formats, so a new format shows up in the message by itself. The bar
    // goes before each name except the first.
    for (const FormatInfo& info : formats()) choices += (choices.empty() ? "" : "|") + std::string(info.name);
    throw UsageError("cannot tell the format of " + out + " from its extension; use --format " + choices);
  }
  return *format;
}

}  // namespace mxd
