/*
 * Runs one conversion from the import to the last output. convert() takes one of two paths: a lone
 * streamed format is written item by item while the import runs, through StreamingOutput, and
 * anything else fills the model first and then goes through write_model() once per format. Both
 * paths count with tally_items() and take_tally() and then fill in the failure reasons, so their
 * results agree. Warnings of successive writers pass through WarningsOnce, and one writer's
 * failure stays with its own output. shaping_options() must follow what the writers read from the
 * drawing options, since equal texts stand for equal files.
 */
#include "convert/convert.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "convert/contours/contour_report.h"
#include "convert/drawing/drawing.h"
#include "convert/formats/dxf/dxf_writer.h"
#include "convert/formats/html/html_writer.h"
#include "convert/formats/json/json_writer.h"
#ifdef WMX_WITH_PDF
#include "convert/formats/pdf/pdf_writer.h"
#endif
#ifdef WMX_WITH_PNG
#include "convert/formats/picture/picture_writer.h"
#endif
#include "convert/formats/summary/summary_writer.h"
#include "convert/formats/svg/svg_writer.h"
#include "convert/model/import.h"
#include "convert/text/numbers.h"

namespace mxd {
namespace {

const FormatInfo summary_info{Format::kSummary, "summary", true};

// The summary has no row in formats(), so a format that is not found there gets the summary's own
// row. A format added to the enum but not to the table would pass for the summary here.
const FormatInfo& info_of(Format format) {
  for (const FormatInfo& info : formats())
    if (info.format == format) return info;
  return summary_info;
}

const char* kind_of(const Item& item) {
  switch (item.kind) {
    case Item::Kind::kCurve: return "curve";
    case Item::Kind::kText: return "text";
    case Item::Kind::kCompound: return "compound";
  }
  return "item";
}

// What the stream opener threw, carried out of the import unchanged.
struct OpenFailed {
  // Kept in a type of its own, not derived from std::exception, so that convert() can tell it from
  // a failure of the read, which it turns into read_failure instead of throwing.
  std::exception_ptr error;
};

// The one output of a streamed format, written as the import goes; it
// counts the items as they pass.
class StreamingOutput : public ItemVisitor {
 public:
  StreamingOutput(Format format, const OpenOutput& open, ConversionResult& result)
      : format_(format), open_(open), result_(result) {}

  // Asks for output 0, because streaming happens with a single format. When the stream is null,
  // writer_ stays empty: the items are still counted, nothing is written and wrote() gives false.
  void begin(const Model& model) override {
    std::ostream* out = nullptr;
    try {
      out = open_(0, model.read);
    } catch (...) {
      throw OpenFailed{std::current_exception()};
    }
    if (out == nullptr) return;
    if (format_ == Format::kSummary)
      writer_ = std::make_unique<SummaryWriter>(*out);
    else
      writer_ = std::make_unique<JsonWriter>(*out);
    writer_->begin(model);
  }
  void item(const Item& item) override {
    // The item goes in as a range of one, so that tally_items() descends into its members just as
    // it does for a whole model: a compound of two curves counts as three items.
    tally_items(ItemRange(&item, &item + 1), tally_, result_);
    if (writer_) writer_->item(item);
  }
  void end(const Model& model) override {
    // Failed items reach the result as they pass, but the counts do so only here, once the last
    // item has been added.
    take_tally(tally_, result_);
    if (writer_) writer_->end(model);
  }
  bool wrote() const { return writer_ != nullptr; }

 private:
  Format format_;
  const OpenOutput& open_;
  ConversionResult& result_;
  ItemTally tally_;
  std::unique_ptr<ItemVisitor> writer_;
};

// "cannot open: No such file or directory (the plug-in: Error: ...)": the
// host's reason, then the plug-in's own, so that one line says it all.
std::string read_failure(const std::string& reason, const std::vector<Message>& messages) {
  return read_failure_reason(reason, {}, error_messages(messages));
}

// The messages the import did not echo: a failed read's (import.h).
const std::vector<Message>& unechoed_errors(const Model& model) {
  // Static because a reference to it is returned.
  static const std::vector<Message> none;
  return model.read ? none : model.messages;
}

// Passes on each writer's warning lines that no writer before it gave:
// every drawing format prepares the same drawing, which warns the same.
class WarningsOnce {
 public:
  explicit WarningsOnce(std::ostream& out) : out_(out) {}
  std::ostream& next() {
    // str() empties the text but leaves the stream's error flags; clear() resets those, so that a
    // failure during one writer cannot silence the next.
    current_.str({});
    current_.clear();
    return current_;
  }
  // Compares how often this writer gave a line with the most that a writer before it gave. If the
  // first gives a line twice and the second gives it three times, the second adds one copy.
  // Repeats within one writer are thus kept, as when two unnamed items have the same problem.
  void pass_on() {
    const std::string text = current_.str();
    // The keys are views into `text`, which must stay unchanged while they are in use; given_
    // outlives it and so holds copies.
    std::unordered_map<std::string_view, std::size_t> here;
    for (std::size_t from = 0; from < text.size();) {
      std::size_t end = text.find('\n', from);
      // The line keeps its newline; a last line without one runs to the end of the text.
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string_view line = std::string_view(text).substr(from, end - from);
      from = end;
      const std::size_t n = ++here[line];
      std::size_t& given = given_[std::string(line)];
      if (n <= given) continue;
      given = n;
      out_ << line;
    }
    out_.flush();
  }

 private:
  std::ostream& out_;
  std::ostringstream current_;
  std::unordered_map<std::string, std::size_t> given_;  // the most times one writer gave each line
};

// Each failed item's reason: that of the first error linked to it.
void give_failure_reasons(std::vector<FailedItem>& failed, const std::vector<Message>& messages) {
  if (failed.empty()) return;
  const auto by_item = failure_reasons(messages);
  for (FailedItem& f : failed) {
    // The look-up is by display name, so failed items that share a name share a reason. An item
    // without a linked error gets the reason kept for that case.
    const auto found = by_item.find(f.name);
    f.reason = (found != by_item.end() ? *found->second : failure_without_message()).one;
  }
}

// Asks for the causes in order of weight: the memory limit first, then an error on opening, and
// "not read" when neither applies. convert() tests the same two conditions to set `refused`.
std::string read_failure(OpenedInput& input, const std::vector<Message>& messages) {
  unsigned long long limit_mb = 0;
  // The plug-in then read what we cut short: what it says of that is no news.
  if (input.stopped_at_memory_limit(limit_mb)) return out_of_memory(limit_mb);
  if (input.open_error() != 0)
    return read_failure("cannot open: " + std::string(std::strerror(input.open_error())), messages);
  return read_failure("not read", messages);
}

}  // namespace

const std::vector<FormatInfo>& formats() {
  // Built on the first call and kept for the whole run, so the references info_of() returns into
  // it stay valid.
  static const std::vector<FormatInfo> table = {
      {Format::kJson, "json", true}, {Format::kSvg, "svg", false}, {Format::kDxf, "dxf", false},
      {Format::kHtml, "html", false}, {Format::kPdf, "pdf", false}, {Format::kPng, "png", false},
  };
  return table;
}

std::string_view format_name(Format format) { return info_of(format).name; }

std::optional<Format> format_named(std::string_view name) {
  std::string lower(name);
  // The bytes go through unsigned char because tolower() is undefined for a negative char. "SVG"
  // finds svg; "summary" finds nothing, as it is not in the table.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const FormatInfo& info : formats())
    if (lower == info.name) return info.format;
  return std::nullopt;
}

ContourReport model_contours(const Model& model, const ContourOptions& options) {
  // What cannot be drawn is left out of the report as of the drawing; the
  // formats that draw say so.
  std::ostream unsaid(nullptr);
  // The layer choice of the caller's drawing options does not come in here: the report covers the
  // same layers even when a drawing is limited to a few.
  const Drawing drawing = prepare_drawing(model, LayerChoice{}, unsaid);
  return report_contours(model, drawing, options.join_tolerance_mm, true);
}

std::optional<Sheet> write_model(const Model& model, Format format, const DrawingOptions& drawing,
                                 std::ostream& out, std::ostream& warnings, const ContourReport* contours) {
  std::optional<ContourReport> made;
  // Makes the report when a format first asks for it and none was passed in. `made` owns it until
  // write_model() returns, and `contours` then points to it. The formats that draw do not call
  // this, so they do not pay for it.
  const auto report = [&]() -> const ContourReport* {
    if (!drawing.contours.report) return nullptr;
    if (contours == nullptr) contours = &made.emplace(model_contours(model, drawing.contours));
    return contours;
  };
  switch (format) {
    case Format::kSummary:
      write_summary(model, out);
      if (const ContourReport* r = report()) write_contour_summary(out, *r);
      break;
    case Format::kJson: write_json(model, out, report()); break;
    case Format::kSvg: write_svg(model, drawing, out, warnings); break;
    case Format::kDxf: write_dxf(model, drawing, out, warnings); break;
    case Format::kHtml: write_html(model, drawing, out, warnings); break;
#ifdef WMX_WITH_PDF
    case Format::kPdf: return write_pdf(model, drawing, input_date(model.input), out, warnings);
#else
    case Format::kPdf:
      // convert() catches this for the one output and puts it in why_not, so the other formats
      // asked for are still written.
      throw std::runtime_error(
          "this build has no PDF: it needs libdeflate and HarfBuzz (Debian: libdeflate-dev, libharfbuzz-dev) when it "
          "is built");
#endif
#ifdef WMX_WITH_PNG
    case Format::kPng: return write_png(model, drawing, input_date(model.input), out, warnings);
#else
    case Format::kPng:
      throw std::runtime_error("this build has no PNG: it needs cairo (Debian: libcairo2-dev) when it is built");
#endif
  }
  return std::nullopt;
}

namespace {

using Settings = std::vector<std::string>;  // "name=value", in a fixed order

std::string flag(const char* name, bool on) { return std::string(name) + (on ? "=1" : "=0"); }

// The result is compared as text, so the order and spelling of the settings matter: changing
// either makes outputs with unchanged options look as if they were made with others. An empty list
// of papers or scales is written as "fit".
void add_page(Settings& out, const PageOptions& page, bool with_paper) {
  if (with_paper) {
    std::string papers;
    for (const Paper& p : page.papers)
      papers += (papers.empty() ? "" : ",") + format_real(p.size.width_mm) + "x" + format_real(p.size.height_mm);
    out.push_back("paper=" + (papers.empty() ? std::string("fit") : papers));
    out.push_back(std::string("orientation=") + (page.orientation == Orientation::kPortrait    ? "portrait"
                                                 : page.orientation == Orientation::kLandscape ? "landscape"
                                                                                               : "best"));
  }
  std::string scales;
  for (double scale : page.scales) scales += (scales.empty() ? "" : ",") + format_real(scale);
  out.push_back("scale=" + (scales.empty() ? std::string("fit") : scales));
  out.push_back("margin=" + format_real(page.margin_mm));
  out.push_back(flag("mono", page.mono));
  out.push_back(flag("title-block", page.title_block));
  // The title is the user's text: last of the page's, quoted by its length.
  if (page.title) out.push_back("title=" + std::to_string(page.title->size()) + ":" + *page.title);
  out.push_back(flag("scale-label", page.scale_label));
}

// The contour report, in the formats that carry it, when it is asked.
void add_contours(Settings& out, const ContourOptions& contours) {
  // Without the report the tolerance is left out too, so that changing it does not make an output
  // look out of date.
  if (!contours.report) return;
  out.push_back("contours=1");
  out.push_back("join-tolerance=" + format_real(contours.join_tolerance_mm));
}

void add_dxf(Settings& out, const DrawingOptions& drawing) {
  out.push_back(drawing.dxf_version == DxfVersion::kR2000 ? "dxf-version=2000" : "dxf-version=12");
  if (drawing.dxf_profile == DxfProfile::kCam) {
    // The drawing profile draws as drawn: none of these touch it.
    const CamOptions& cam = drawing.cam;
    out.push_back("dxf-profile=cam");
    // Given here whether or not a contour report is asked for, unlike in add_contours().
    out.push_back("join-tolerance=" + format_real(drawing.contours.join_tolerance_mm));
    out.push_back(flag("circles-as-circles", cam.circles_as_circles));
    out.push_back(std::string("holes=") + (cam.holes == HoleOutput::kPoints    ? "points"
                                           : cam.holes == HoleOutput::kCircles ? "circles"
                                                                               : "both"));
    out.push_back(flag("annotations", cam.annotations));
  } else {
    out.push_back("dxf-profile=drawing");
  }
  // By what the map's file holds, not its name: an edited map is another map.
  if (!drawing.layer_map_hash.empty()) out.push_back("layer-map=" + drawing.layer_map_hash);
}

std::string joined(const Settings& settings) {
  std::string text;
  for (const std::string& s : settings) text += (text.empty() ? "" : " ") + s;
  return text;
}

// Last, so that no layer name (which holds no comma) can pass for another setting.
std::string layers_text(Settings settings, const LayerChoice& layers) {
  settings.push_back(flag("all-layers", layers.all_layers));
  std::string list = "*";
  // A list of layer 3 and the name walls gives "layers=3,name:walls". The "name:" keeps a layer
  // named 3 apart from number 3, and a chosen but empty list gives "layers=", which differs from
  // the "*" of no choice.
  if (layers.only_listed) {
    list.clear();
    for (const LayerToken& t : layers.listed)
      list += (list.empty() ? "" : ",") + (t.number ? std::to_string(*t.number) : "name:" + t.name);
  }
  settings.push_back("layers=" + list);
  return joined(settings);
}

}  // namespace

std::string shaping_options(Format format, const DrawingOptions& drawing) {
  Settings settings;
  switch (format) {
    case Format::kSummary:
    case Format::kJson:
      // The model as read, whatever the layers: only the report is asked of it.
      add_contours(settings, drawing.contours);
      // Returns before the layers are added, so another choice of layers leaves this text as it
      // was.
      return joined(settings);
    // Nothing of its own to add; the layers below are its whole text.
    case Format::kSvg: break;
    case Format::kHtml: add_contours(settings, drawing.contours); break;
    case Format::kDxf: add_dxf(settings, drawing); break;
    case Format::kPdf: add_page(settings, drawing.page, true); break;
    case Format::kPng:
      settings.push_back("size=" + std::to_string(drawing.picture.size_pixels));
      settings.push_back(flag("transparent", drawing.picture.transparent));
      // The paper sets a picture's size only through the paper loop.
      add_page(settings, drawing.page, picture_takes_paper_loop(drawing.page));
      break;
  }
  return layers_text(std::move(settings), drawing.layers);
}

std::string output_library_versions() {
  std::string text;
#ifdef WMX_WITH_PDF
  text += "PDF: " + pdf_library_versions() + "\n";
#else
  text += "PDF: none (built without libdeflate and HarfBuzz)\n";
#endif
#ifdef WMX_WITH_PNG
  text += "PNG: " + picture_library_version() + "\n";
#else
  text += "PNG: none (built without cairo)\n";
#endif
  return text;
}

// With the reason "not read", a reader's "a" and a plug-in's "b" this gives "not read (reader: a;
// the plug-in: b)"; with both empty it gives the bare reason, without brackets.
std::string read_failure_reason(const std::string& reason, const std::string& reader_said,
                                const std::string& plugin_said) {
  std::string asides;
  if (!reader_said.empty()) asides = "reader: " + reader_said;
  if (!plugin_said.empty()) asides += (asides.empty() ? "" : "; ") + std::string("the plug-in: ") + plugin_said;
  return asides.empty() ? reason : reason + " (" + asides + ")";
}

void count_failures(const std::vector<FailedItem>& failed, FailureCounts& counts) {
  // Works from the reason text, so give_failure_reasons() must have filled it in before.
  for (const FailedItem& f : failed) count_failure(counts, failure_reason_named(f.reason));
}

void tally_items(ItemRange items, ItemTally& tally, ConversionResult& result) {
  for (const Item& item : items) {
    tally.add(item);
    // The reason stays empty here and is filled in by give_failure_reasons() once the import's
    // messages are complete.
    if (item.status != 0) result.failed_items.push_back({display_name(item), kind_of(item), {}});
    // Done for a failed compound too, so its members are counted and their own failures listed.
    tally_items(item.members(), tally, result);
  }
}

void take_tally(const ItemTally& tally, ConversionResult& result) {
  result.num_items = static_cast<std::size_t>(tally.num_items());
  result.counts = tally.counts();
  result.layers = tally.layers();
}

ConversionResult convert(trnabsLibInputEx& lib, OpenedInput& input, const Conversion& conversion,
                         const OpenOutput& open, Model& model) {
  ConversionResult r;
  // Sized before anything can fail, so that each return gives one outcome per format, under the
  // index that `open` is called with.
  r.outputs.resize(conversion.formats.size());
  const InputFile file = input.file();
  // conversion.drawing must be set, although its default is null. A contour report rules streaming
  // out, because it is made from the whole model.
  const bool streamed = conversion.formats.size() == 1 && info_of(conversion.formats.front()).streamed &&
                        !conversion.drawing->contours.report;
  // Made in both cases, but handed to the import only when streaming; otherwise the summary format
  // just fills the argument.
  StreamingOutput streaming(streamed ? conversion.formats.front() : Format::kSummary, open, r);
  try {
    if (streamed)
      import_file(lib, file, model, streaming, conversion.messages);
    else
      import_file(lib, file, model, conversion.messages);
  } catch (const std::bad_alloc&) {
    // Stands before the std::exception handler, which would otherwise take it, as a derived class,
    // for a failed read.
    throw;
  } catch (const OpenFailed& e) {
    // Throws the opener's own exception again, so that the caller can catch it by its type.
    std::rethrow_exception(e.error);
  } catch (const std::exception& e) {
    r.read_failure = read_failure(e.what(), unechoed_errors(model));
    r.messages = model.messages;
    return r;
  } catch (...) {
    r.read_failure = read_failure("the plug-in failed with an unknown exception", unechoed_errors(model));
    r.messages = model.messages;
    return r;
  }
  r.read = model.read;
  r.messages = model.messages;
  if (!model.read) {
    r.read_failure = read_failure(input, model.messages);
    unsigned long long limit_mb = 0;
    // Here limit_mb only receives the limit; the answer is what counts.
    r.refused = input.open_error() == 0 && !input.stopped_at_memory_limit(limit_mb);
    r.plugin_said = error_messages(model.messages);
    // A streamed format kept back only for the contour report still says
    // what happened, as it would have streamed.
    if (!streamed && conversion.formats.size() == 1 && info_of(conversion.formats.front()).streamed) {
      if (std::ostream* out = open(0, false)) {
        // A copy, since the caller's options are const. With the report off, write_model() does
        // not try to make one from a model that was not read.
        DrawingOptions without_report = *conversion.drawing;
        without_report.contours.report = false;
        std::ostream& warnings = conversion.warnings != nullptr ? *conversion.warnings : std::cerr;
        write_model(model, conversion.formats.front(), without_report, *out, warnings);
        r.outputs.front().written = true;
      }
    }
    return r;
  }
  if (streamed) {
    // The visitor has already counted the items and listed the failed ones, so only their reasons
    // are still to come.
    r.outputs.front().written = streaming.wrote();
    give_failure_reasons(r.failed_items, model.messages);
    return r;
  }

  ItemTally tally;
  tally_items(model.items, tally, r);
  take_tally(tally, r);
  give_failure_reasons(r.failed_items, model.messages);
  // The model holds everything the writers need.
  if (conversion.release_input) conversion.release_input();
  WarningsOnce warnings(conversion.warnings != nullptr ? *conversion.warnings : std::cerr);
  // Made once and handed to each write_model() call, so that a summary and a JSON model written
  // together carry the same report.
  if (conversion.drawing->contours.report) r.contours = model_contours(model, conversion.drawing->contours);
  for (std::size_t i = 0; i < conversion.formats.size(); ++i) {
    std::ostream* out = open(i, true);
    // Leaves the outcome as it started: not written, and with no reason given.
    if (out == nullptr) continue;
    OutputOutcome& outcome = r.outputs[i];
    try {
      outcome.sheet = write_model(model, conversion.formats[i], *conversion.drawing, *out, warnings.next(),
                                  r.contours ? &*r.contours : nullptr);
      outcome.written = true;
    } catch (const std::bad_alloc&) {
      // Running out of memory ends the whole conversion; the other errors caught here end one
      // output and the loop goes on.
      throw;
    } catch (const PageError& e) {
      outcome.why_not = e.what();
      // Tells a drawing that cannot be put in this format from a writer that failed, as both fill
      // why_not.
      outcome.ruled_out_by_drawing = true;
    } catch (const std::exception& e) {
      outcome.why_not = e.what();
    }
    // After the try block, so that what a writer warned of before it failed is still passed on.
    warnings.pass_on();
  }
  return r;
}

}  // namespace mxd
