// The front door of the conversion library: the formats it writes, and the
// conversion of one input into a set of outputs.
//
// A program opens the input (opened_input.h) and the plug-in
// (plugin_loader.h), says which formats it wants, and hands convert() the
// sinks that give each output its stream once the read is over; convert()
// reads, writes every output and says what happened. Committing an output
// (putting a file in place) stays the caller's, as does printing.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/contours/drawing_contours.h"
#include "convert/drawing/drawing_options.h"
#include "convert/drawing/item_tally.h"
#include "convert/model/import.h"
#include "convert/model/model.h"
#include "convert/model/opened_input.h"
#include "host/trnabs_lib.h"

namespace mxd {

enum class Format { kSummary, kJson, kSvg, kDxf, kHtml, kPdf, kPng };

// One row of the formats table.
struct FormatInfo {
  Format format;
  const char* name;  // on the command line, and the extension of its files
  // Written as the import goes, keeping no model, when it is the only
  // output and no contour report is asked for; otherwise written from the
  // model like the others.
  bool streamed;
};

// The table, in the order the help text and the messages list the formats
// (the summary, which has no name on the command line, left out).
const std::vector<FormatInfo>& formats();
std::string_view format_name(Format format);
// By name or extension, in any case; nullopt for none of ours.
std::optional<Format> format_named(std::string_view name);

// Writes `model` in `format`; a drawing format's warnings about items it
// leaves out go to `warnings`. Throws PageError (drawing.h) when the
// drawing itself rules the format out, before anything is written.
// Returns the sheet that PDF and PNG chose; none for the other formats.
// With drawing.contours.report the summary and the JSON model carry the
// contour report: `contours`, or one made for them.
std::optional<Sheet> write_model(const Model& model, Format format, const DrawingOptions& drawing,
                                 std::ostream& out, std::ostream& warnings,
                                 const ContourReport* contours = nullptr);

// The contour report of every layer of the model, as the summary, the JSON
// model and the batch report give it.
ContourReport model_contours(const Model& model, const ContourOptions& options);

// The drawing options that shape the bytes `format` writes, as one text:
// for one input and one program, equal texts give equal files, so that a
// batch can tell an output made with other options. An option that changes
// what a writer writes is added here with it.
std::string shaping_options(Format format, const DrawingOptions& drawing);

// The versions of this program and of the libraries that shape its
// outputs, one a line, for --version: "cairo 1.16.0", or that the build has
// none for PDF and PNG.
std::string output_library_versions();

// An item that failed, as a report names it.
struct FailedItem {
  std::string name;
  std::string kind;  // "curve", "text" or "compound"
  // Why, as the plug-in's error linked to it says (FailureReason::one in
  // import.h): "unsupported figure".
  std::string reason;
};

// Adds the failed items to the count of each reason (import.h).
void count_failures(const std::vector<FailedItem>& failed, FailureCounts& counts);

// What happened to one output.
struct OutputOutcome {
  bool written = false;  // its writer finished; the caller still commits it
  // Why not: the writer's error, or why the drawing rules the format out.
  std::string why_not;
  bool ruled_out_by_drawing = false;
  std::optional<Sheet> sheet;  // the paper and scale a PDF or PNG was drawn on
};

struct ConversionResult {
  bool read = false;
  std::string read_failure;  // why not, as one line; the line that says so names the input first
  // The plug-in read the input and refused it (rather than it not opening,
  // the memory limit ending it or an exception): the file's own fault, which
  // the inspector may name. What the plug-in said of it on its error
  // channel, as read_failure gives it.
  bool refused = false;
  std::string plugin_said;
  std::size_t num_items = 0;  // compound members counted
  ItemCounts counts;           // the same items by kind
  std::vector<LayerCount> layers;
  std::vector<FailedItem> failed_items;
  std::vector<Message> messages;
  std::vector<OutputOutcome> outputs;  // one per format asked for, in order
  std::optional<ContourReport> contours;  // when the drawing options ask for the report
};

// Why an input was not read, then in one bracket what the reader and the
// plug-in said of it, each left out when it said nothing: "empty file
// (reader: ...; the plug-in: ...)". The line that says so names the input
// first ("a.mxd: ...").
std::string read_failure_reason(const std::string& reason, const std::string& reader_said,
                                const std::string& plugin_said);

// The items of a model and the ones that failed, compound members too,
// counted into `tally` and listed in `result`; take_tally() puts the counts
// there once all are counted.
void tally_items(ItemRange items, ItemTally& tally, ConversionResult& result);
void take_tally(const ItemTally& tally, ConversionResult& result);

// Gives output `index` its stream once the read is over (`read` says how it
// went): null writes nothing. Only a streamed output is asked after a read
// that failed, so that standard output can still show the model. What it
// throws passes through convert().
using OpenOutput = std::function<std::ostream*(std::size_t index, bool read)>;

struct Conversion {
  std::vector<Format> formats;
  const DrawingOptions* drawing = nullptr;
  // Hears each channel message as it comes (import.h); none: nobody.
  MessageListener* messages = nullptr;
  // The drawing formats' warnings, a line each, each line once however many
  // formats give it; standard error when null.
  std::ostream* warnings = nullptr;
  // Called once the items are in the model, so that the plug-in's objects
  // can go before the writers run; optional.
  std::function<void()> release_input;
};

// Reads `input` through `lib` into `model` and writes every format into the
// stream `open` gives it. The read's failure, an exception from the plug-in
// included, is in the result; so is each writer's. std::bad_alloc passes
// through, as does what `open` throws. `model` is the caller's, so that a
// program may leave without freeing it.
ConversionResult convert(trnabsLibInputEx& lib, OpenedInput& input, const Conversion& conversion,
                         const OpenOutput& open, Model& model);

}  // namespace mxd
