#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <set>

#include "convert/model/watched_input.h"
#include "drawing_option_values.h"

namespace mxd {
namespace {

// "json, svg, dxf, html, pdf or png"
std::string format_choices() {
  std::string text;
  const std::size_t n = formats().size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += i + 1 == n ? " or " : ", ";
    text += formats()[i].name;
  }
  return text;
}

using Apply = std::function<void(Options&, const std::string& value)>;

// One row per option. `needs` says what its value is, for the message when
// it is missing; a flag needs nothing. Every option may be given once.
struct OptionRow {
  const char* name;
  std::string needs;
  Apply apply;
};

// "dxf,svg": several for a batch.
void set_formats(Options& options, const std::string& list) {
  std::string::size_type from = 0;
  while (true) {
    const std::string::size_type comma = list.find(',', from);
    const std::string name = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const std::optional<Format> format = format_named(name);
    if (!format) throw UsageError("unknown format '" + name + "' (" + format_choices() + ")");
    if (std::find(options.formats.begin(), options.formats.end(), *format) != options.formats.end())
      throw UsageError("--format names " + std::string(format_name(*format)) + " twice");
    options.formats.push_back(*format);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
}

// A whole number from 1 to `most`.
unsigned long long count_of(const std::string& option, const std::string& value, unsigned long long most,
                            const char* what) {
  unsigned long long n = 0;
  bool digits = !value.empty() && value.size() <= 19;
  for (char c : value) digits = digits && c >= '0' && c <= '9';
  if (digits) n = std::stoull(value);
  if (!digits || n == 0 || n > most)
    throw UsageError(option + ": '" + value + "' is not " + what + " (1 to " + std::to_string(most) + ")");
  return n;
}

double seconds_of(const std::string& value) {
  double seconds = 0;
  std::size_t used = 0;
  const bool plain = !value.empty() && value[0] >= '0' && value[0] <= '9';
  try {
    if (plain) seconds = std::stod(value, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (!plain || used != value.size() || !(seconds > 0) || seconds > 1e6)
    throw UsageError("--timeout: '" + value + "' is not a number of seconds (more than 0, at most 1000000)");
  return seconds;
}

// Options that only a batch takes.
constexpr const char* batch_only[] = {"-j", "--update", "--delete", "--timeout", "--report"};

void set_orientation(Options& options, Orientation orientation) {
  if (options.drawing.page.orientation != Orientation::kBestFit) throw UsageError("--portrait and --landscape together");
  options.drawing.page.orientation = orientation;
}

const std::vector<OptionRow>& option_rows() {
  static const std::vector<OptionRow> rows = {
      {"--plugin", "a library", [](Options& o, const std::string& v) { o.plugin = v; }},
      {"--format", format_choices(), set_formats},
      {"-o", "an output file", [](Options& o, const std::string& v) { o.output = v; }},
      {"--strict", "", [](Options& o, const std::string&) { o.strict = true; }},
      {"--quiet", "", [](Options& o, const std::string&) { o.quiet = true; }},
      {"-d", "an output folder", [](Options& o, const std::string& v) { o.output_dir = v; }},
      {"-j", "a number of workers",
       [](Options& o, const std::string& v) { o.jobs = static_cast<unsigned>(count_of("-j", v, 1024, "a number of workers")); }},
      {"--update", "", [](Options& o, const std::string&) { o.update = true; }},
      {"--delete", "", [](Options& o, const std::string&) { o.delete_outputs = true; }},
      {"--timeout", "seconds", [](Options& o, const std::string& v) { o.timeout_seconds = seconds_of(v); }},
      {"--max-memory", "megabytes", [](Options& o, const std::string& v) {
         try {
           o.max_memory_mb = memory_limit_of(v);
         } catch (const std::invalid_argument& e) {
           throw UsageError(e.what());
         }
       }},
      {"--report", "a report file", [](Options& o, const std::string& v) { o.report = v; }},
      {"--layers", "a list of layers", [](Options& o, const std::string& v) {
         o.drawing.layers.only_listed = true;
         o.drawing.layers.listed = layer_list_of(v);
       }},
      {"--all-layers", "", [](Options& o, const std::string&) { o.drawing.layers.all_layers = true; }},
      {"--paper", "a paper", [](Options& o, const std::string& v) { o.drawing.page.paper = paper_of(v); }},
      {"--portrait", "", [](Options& o, const std::string&) { set_orientation(o, Orientation::kPortrait); }},
      {"--landscape", "", [](Options& o, const std::string&) { set_orientation(o, Orientation::kLandscape); }},
      {"--scale", "a scale", [](Options& o, const std::string& v) { o.drawing.page.scale = scale_of(v); }},
      {"--margin", "millimetres", [](Options& o, const std::string& v) { o.drawing.page.margin_mm = margin_of(v); }},
      {"--mono", "", [](Options& o, const std::string&) { o.drawing.page.mono = true; }},
      {"--size", "pixels", [](Options& o, const std::string& v) { o.drawing.picture.size_pixels = picture_size_of(v); }},
      {"--transparent", "", [](Options& o, const std::string&) { o.drawing.picture.transparent = true; }},
      {"--dxf-version", "12 or 2000", [](Options& o, const std::string& v) { o.drawing.dxf_version = dxf_version_of(v); }},
      {"--threads", "a number of threads", [](Options& o, const std::string& v) {
         o.drawing.writing.threads = static_cast<unsigned>(count_of("--threads", v, 256, "a number of threads"));
       }},
  };
  return rows;
}

const OptionRow* option_named(const std::string& name) {
  for (const OptionRow& row : option_rows())
    if (name == row.name) return &row;
  return nullptr;
}

// A file manager gives the size and both names, nothing else: no option may
// sit beside them, nor be read from a file name that starts with '-'.
Options thumbnail_options(const std::vector<std::string>& args) {
  if (args.size() != 4 || args[0] != "--thumbnail")
    throw UsageError("--thumbnail takes exactly SIZE FILE OUT and no other option");
  Options options;
  options.thumbnail = true;
  options.quiet = true;
  options.formats = {Format::kPng};
  options.drawing.picture.size_pixels = picture_size_of(args[1]);
  options.drawing.writing.threads = 1;
  if (args[2].empty() || args[3].empty()) throw UsageError("--thumbnail: a file name is empty");
  options.input = args[2];
  options.inputs = {args[2]};
  options.output = args[3];
  check_drawing_options(options.drawing);
  return options;
}

}  // namespace

namespace {

const char usage_head[] =
    "usage: mxdimport [--plugin LIB] [--format json|svg|dxf|html|pdf|png] [-o OUT] [--strict] [--quiet]\n"
    "                 [--max-memory MB] [drawing options] FILE.mxd\n"
    "       mxdimport --thumbnail SIZE FILE OUT\n"
    "       mxdimport -d OUTDIR [--format F[,F...]] [-j N] [--update [--delete]] [--timeout S]\n"
    "                 [--max-memory MB] [--report FILE] [--strict] [--quiet] [drawing options] INPUT...\n"
    "\n"
    "Reads a WinMAX drawing through the import plug-in and writes what it gives;\n"
    "with -d, converts many.\n"
    "\n"
    "  --plugin LIB     the plug-in to load (default: libvelder.so beside mxdimport,\n"
    "                   else in ../lib/velder from it)\n"
    "  --format FORMAT  json, svg, dxf, html, pdf or png (default: from the extension of OUT;\n"
    "                   json for -o -)\n"
    "  -o OUT           write the model to OUT ('-' for standard output);\n"
    "                   without it a short summary goes to standard output\n"
    "  --strict         exit with 3 when the file was read but an item failed\n"
    "  --quiet          do not echo the plug-in's messages to standard error\n"
    "  --max-memory MB  stop reading FILE once the program holds more than MB megabytes\n"
    "                   (exit 1, nothing written). Default: 1024 for a pipe, FIFO or\n"
    "                   device, which has no size that bounds its read; none for a file\n"
    "  --help           show this text\n"
    "  --version        show the program's version, the plug-in it loads and what\n"
    "                   draws PDF and PNG\n"
    "\n"
    "Drawing options:\n"
    "  --layers LIST    only these layers' items (numbers 0-255 or names, by commas);\n"
    "                   a listed layer is drawn even when it is switched off\n"
    "  --all-layers     draw switched-off layers too\n"
    "  --paper P        PDF: fit (the drawing plus margins, the default), A4, A3, A2, A1, A0,\n"
    "                   letter or WxH in mm; the drawing is centred on it\n"
    "  --portrait, --landscape\n"
    "                   PDF: the paper's orientation (default: the one the drawing fits best)\n"
    "  --scale S        PDF: 1:N (one drawing unit is one millimetre at 1:1; default 1:1)\n"
    "                   or fit (as large as the paper allows)\n"
    "  --margin MM      PDF, PNG: margin on the paper in mm (default 10)\n"
    "  --mono           PDF, PNG: black on white\n"
    "  --size PIXELS    PNG: the longer side (default 1600)\n"
    "  --transparent    PNG: no white background\n"
    "  --dxf-version V  DXF: 12 (the default) or 2000\n"
    "  --threads N      SVG, DXF, HTML: format on N threads (default: one per processor,\n"
    "                   at most 8; in a batch the workers share the processors)\n"
    "\n";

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
    "  -j N             N inputs at once, each in a worker process (default: one per core)\n"
    "  --update         skip an input whose outputs are all up to date: made from its\n"
    "                   content as it is now (size, time, content hash), with the\n"
    "                   options that shape them, by this program and plug-in, and not\n"
    "                   changed since; an unchanged input that could not be read is\n"
    "                   'still broken' and not tried again. What the batch knows is in\n"
    "                   OUTDIR/.mxdimport-manifest; one batch at a time works in OUTDIR\n"
    "  --delete         with --update: delete the outputs the manifest lists whose input\n"
    "                   is gone from a folder INPUT (never any other file)\n"
    "  --timeout S      stop a worker after S seconds (default 300)\n"
    "  --max-memory MB  limit each worker's address space to MB megabytes (default: none)\n"
    "  --report FILE    write a JSON report of every input and the totals to FILE\n"
    "One line per input on standard output, in input order: ok, up to date, still\n"
    "broken, failed (not read), not written, crashed (signal N), timeout or out of\n"
    "memory. An input's outputs replace the old ones only when all of them are\n"
    "complete.\n"
    "Exit status: 0 every input read and written (or still broken), 1 any was not,\n"
    "2 usage error (nothing done), 3 with --strict when all were written but an\n"
    "item failed.\n"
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
    option.resize(13, ' ');
    bounds += option + bounds_text(b) + "\n";
  }
  const auto number = [](double n) { return std::to_string(std::lround(n)); };
  bounds += "A drawing whose page (the fit page, or the PNG's: its extent at the scale\n"
            "plus the margins) would be larger is refused (exit 2); --scale fit gives at\n"
            "most " + scale_text(bounds_of(Bounded::kScale).most) + ". A PDF page beyond " +
            number(max_page_units / points_per_mm) + " mm a side is in units of several\n"
            "points (its UserUnit), which readers scale back to the true size; its shorter\n"
            "side is then at least " + number(min_page_units) + " such units.\n";
  return usage_head + bounds + usage_tail;
}

Options parse_command_line(const std::vector<std::string>& args) {
  Options options;
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      options.help = true;
      return options;
    }
  }
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--version") {
      options.version = true;
      return options;
    }
  }
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--thumbnail") return thumbnail_options(args);
  }

  std::vector<std::string> operands;
  std::set<std::string> given;
  bool only_operands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (only_operands || a.size() < 2 || a[0] != '-') {
      operands.push_back(a);
      continue;
    }
    if (a == "--") {
      only_operands = true;
      continue;
    }
    const OptionRow* row = option_named(a);
    if (row == nullptr) throw UsageError("unknown option " + a);
    if (!given.insert(a).second) throw UsageError(a + " given twice");
    std::string value;
    if (!row->needs.empty()) {
      if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError(a + " needs " + row->needs);
      value = args[++i];
    }
    row->apply(options, value);
  }

  if (operands.empty()) throw UsageError("no input file");
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (i > 0 && !options.output_dir)
      throw UsageError("more than one input file ('" + operands[0] + "' and '" + operands[i] + "'); -d OUTDIR converts several");
    if (operands[i].empty()) throw UsageError("the input file name is empty");
  }
  options.input = operands[0];
  options.inputs = std::move(operands);
  if (options.output_dir) {
    if (options.output) throw UsageError("-o and -d together (-o writes one file, -d a folder of them)");
    if (options.delete_outputs && !options.update)
      throw UsageError("--delete needs --update");
  } else {
    for (const char* name : batch_only)
      if (given.count(name) != 0) throw UsageError(std::string(name) + " needs -d OUTDIR");
    if (options.formats.size() > 1) throw UsageError("several formats need -d OUTDIR");
  }
  check_drawing_options(options.drawing);
  return options;
}

std::vector<Format> batch_formats(const Options& options) {
  return options.formats.empty() ? std::vector<Format>{Format::kDxf} : options.formats;
}

Format output_format(const Options& options, bool output_is_a_stream) {
  if (!options.output) {
    if (!options.formats.empty()) throw UsageError("--format needs -o OUT (-o - for standard output)");
    return Format::kSummary;
  }
  const std::string& out = *options.output;
  const std::string::size_type dot = out.rfind('.');
  const std::string::size_type slash = out.rfind('/');
  std::optional<Format> format;
  const bool has_extension = out != "-" && dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (has_extension) format = format_named(out.substr(dot + 1));
  if (!options.formats.empty()) {
    // A stream's name says nothing of what goes through it.
    const Format asked = options.formats.front();
    if (format && *format != asked && !output_is_a_stream)
      throw UsageError("-o " + out + " names a " + std::string(format_name(*format)) + " file, but --format says " +
                       std::string(format_name(asked)));
    return asked;
  }
  if (out == "-") return Format::kJson;
  if (!has_extension && output_is_a_stream) format = Format::kJson;
  if (!format) {
    std::string choices;
    for (const FormatInfo& info : formats()) choices += (choices.empty() ? "" : "|") + std::string(info.name);
    throw UsageError("cannot tell the format of " + out + " from its extension; use --format " + choices);
  }
  return *format;
}

}  // namespace mxd
