// The command line of mxdimport:
//   mxdimport [--plugin LIB] [--format F] [-o OUT] [--strict] [-q|-v] [--max-memory MB] FILE.mxd
//   mxdimport -o OUT.pdf [options] FILE.mxd FILE.mxd...   (pages of one PDF)
//   mxdimport --thumbnail SIZE FILE OUT.png
//   mxdimport -d OUTDIR [--format F[,F...]] [-j N] [-n] [--update [--delete]] [--timeout S]
//             [--max-memory MB] [--report FILE [--report-format F]] [--strict] [-q|-v]
//             [--exclude GLOB] [--include GLOB] [--follow-links]
//             [--files-from LIST [-0]] INPUT...
// read through getopt_long (tools/option_parser).
//
// A new output format is one row of the formats table of the conversion
// library (convert/convert.h) and its writer; a new option is one row of
// the option table, which says what it takes and which formats it shapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "convert/drawing/drawing_options.h"
#include "drawing_tree.h"
#include "tools/option_parser/option_parser.h"

namespace mxd {

// What --report writes: one JSON object, a JSON object a line (one per
// input as each ends), or a CSV table of a row per input.
enum class ReportFormat { kJson, kJsonl, kCsv };

// An option as the command line gave it: by its name in --help ("--paper",
// "-o"), with what it took as given (nothing for a flag; each value, in
// order, for one that may be given again).
struct GivenSetting {
  std::string name;
  Takes takes = Takes::kNothing;
  std::vector<std::string> values;
};

struct Options {
  bool help = false;
  bool version = false;
  // --thumbnail SIZE IN OUT, as a file manager runs it: a PNG of IN whose
  // longer side is SIZE, on one thread, under limits of its own.
  bool thumbnail = false;
  std::string plugin;  // empty: the default beside the program
  std::vector<Format> formats;  // as --format named them, in order; empty when not given
  std::optional<std::string> output;  // "-" is standard output
  bool strict = false;
  bool quiet = false;
  // Every channel message printed, each time it comes, and the sheet each
  // PDF and PNG was drawn on; not with quiet.
  bool verbose = false;
  DrawingOptions drawing;
  std::string input;  // the first of `inputs`, the one input without -d
  // Without -d, the memory the read may take; none: the default for an input
  // that is not a regular file (watched_input.h). With -d, each worker's
  // address space; none: no limit.
  std::optional<unsigned long long> max_memory_mb;

  // A batch: -d and what only a batch takes.
  std::optional<std::string> output_dir;
  std::vector<std::string> inputs;
  unsigned jobs = 0;  // workers at once; 0: one per core
  bool update = false;
  // With --update: remove the outputs the manifest lists whose input is gone.
  bool delete_outputs = false;
  double timeout_seconds = 300;
  std::optional<std::string> report;  // "-" is standard output
  std::optional<ReportFormat> report_format;  // --report-format; report_format() tells it without
  bool dry_run = false;  // plan and tell, write nothing
  WalkRules walk;  // how a folder INPUT is walked: --exclude, --include, --follow-links
  // More inputs, one a line (or NUL-separated), after those of the command
  // line; "-" is standard input.
  std::optional<std::string> files_from;
  bool files_from_nul_separated = false;
  // --one-pdf NAME: the batch's PDF pages also gathered into OUTDIR/NAME.
  std::optional<std::string> one_pdf;

  // The options given, each once, in the order first given.
  std::vector<GivenSetting> given;
};

// Throws UsageError. --help wins over everything else on the line.
Options parse_command_line(const std::vector<std::string>& args);

// "--paper has no effect on PNG": a line for each option given that shapes
// none of `written` ("... on SVG or DXF", "... on the summary").
std::vector<std::string> options_without_effect(const Options& options, const std::vector<Format>& written);

// The options that shape some formats and not others (the drawing
// options), as --help names them, in the order of the option table.
std::vector<std::string> drawing_option_names();

// What --report writes: --report-format, else what the report's extension
// names. Standard output, a descriptor, a FIFO and a name without an
// extension take JSON; another extension is a UsageError.
ReportFormat report_format(const Options& options);

// What a batch writes: --format's list, DXF without it.
std::vector<Format> batch_formats(const Options& options);

// What gets written: the summary without -o; else --format, or the
// extension of OUT; JSON for standard output, and for an OUT without an
// extension that is a stream (/dev/null, /dev/fd/3, a FIFO). Throws
// UsageError when it cannot be told.
Format output_format(const Options& options, bool output_is_a_stream = false);

std::string usage_text();  // --help

}  // namespace mxd
