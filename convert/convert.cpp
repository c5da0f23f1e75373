#include "convert/convert.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>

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

namespace mxd {
namespace {

const FormatInfo summary_info{Format::kSummary, "summary", true};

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
  std::exception_ptr error;
};

// The one output of a streamed format, written as the import goes; it
// counts the items as they pass.
class StreamingOutput : public ItemVisitor {
 public:
  StreamingOutput(Format format, const OpenOutput& open, ConversionResult& result)
      : format_(format), open_(open), result_(result) {}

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
    tally_items(ItemRange(&item, &item + 1), result_);
    if (writer_) writer_->item(item);
  }
  void end(const Model& model) override {
    if (writer_) writer_->end(model);
  }
  bool wrote() const { return writer_ != nullptr; }

 private:
  Format format_;
  const OpenOutput& open_;
  ConversionResult& result_;
  std::unique_ptr<ItemVisitor> writer_;
};

// "a.mxd: cannot open: No such file or directory (the plug-in: Error: ...)":
// the host's reason, then the plug-in's own, so that one line says it all.
std::string read_failure(OpenedInput& input, const std::string& reason, const std::vector<Message>& messages) {
  return input.path() + ": " + read_failure_reason(reason, {}, error_messages(messages));
}

// The messages the import did not echo: a failed read's (import.h).
const std::vector<Message>& unechoed_errors(const Model& model) {
  static const std::vector<Message> none;
  return model.read ? none : model.messages;
}

std::string read_failure(OpenedInput& input, const std::vector<Message>& messages) {
  unsigned long long limit_mb = 0;
  // The plug-in then read what we cut short: what it says of that is no news.
  if (input.stopped_at_memory_limit(limit_mb)) return input.path() + ": " + out_of_memory(limit_mb);
  if (input.open_error() != 0)
    return read_failure(input, "cannot open: " + std::string(std::strerror(input.open_error())), messages);
  return read_failure(input, "not read", messages);
}

}  // namespace

const std::vector<FormatInfo>& formats() {
  static const std::vector<FormatInfo> table = {
      {Format::kJson, "json", true}, {Format::kSvg, "svg", false}, {Format::kDxf, "dxf", false},
      {Format::kHtml, "html", false}, {Format::kPdf, "pdf", false}, {Format::kPng, "png", false},
  };
  return table;
}

std::string_view format_name(Format format) { return info_of(format).name; }

std::optional<Format> format_named(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const FormatInfo& info : formats())
    if (lower == info.name) return info.format;
  return std::nullopt;
}

std::optional<Sheet> write_model(const Model& model, Format format, const DrawingOptions& drawing, std::ostream& out,
                                 std::ostream& warnings) {
  switch (format) {
    case Format::kSummary: write_summary(model, out); break;
    case Format::kJson: write_json(model, out); break;
    case Format::kSvg: write_svg(model, drawing, out, warnings); break;
    case Format::kDxf: write_dxf(model, drawing, out, warnings); break;
    case Format::kHtml: write_html(model, drawing, out, warnings); break;
#ifdef WMX_WITH_PDF
    case Format::kPdf: return write_pdf(model, drawing, input_date(model.input), out, warnings);
#else
    case Format::kPdf:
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

std::string read_failure_reason(const std::string& reason, const std::string& reader_said,
                                const std::string& plugin_said) {
  std::string asides;
  if (!reader_said.empty()) asides = "reader: " + reader_said;
  if (!plugin_said.empty()) asides += (asides.empty() ? "" : "; ") + std::string("the plug-in: ") + plugin_said;
  return asides.empty() ? reason : reason + " (" + asides + ")";
}

void tally_items(ItemRange items, ConversionResult& result) {
  for (const Item& item : items) {
    ++result.num_items;
    if (item.status != 0) result.failed_items.push_back({display_name(item), kind_of(item)});
    tally_items(item.members(), result);
  }
}

ConversionResult convert(trnabsLibInputEx& lib, OpenedInput& input, const Conversion& conversion,
                         const OpenOutput& open, Model& model) {
  ConversionResult r;
  r.outputs.resize(conversion.formats.size());
  const InputFile file = input.file();
  const bool streamed = conversion.formats.size() == 1 && info_of(conversion.formats.front()).streamed;
  StreamingOutput streaming(streamed ? conversion.formats.front() : Format::kSummary, open, r);
  try {
    if (streamed)
      import_file(lib, file, model, streaming, conversion.echo_messages);
    else
      import_file(lib, file, model, conversion.echo_messages);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const OpenFailed& e) {
    std::rethrow_exception(e.error);
  } catch (const std::exception& e) {
    r.read_failure = read_failure(input, e.what(), unechoed_errors(model));
    r.messages = model.messages;
    return r;
  } catch (...) {
    r.read_failure = read_failure(input, "the plug-in failed with an unknown exception", unechoed_errors(model));
    r.messages = model.messages;
    return r;
  }
  r.read = model.read;
  r.messages = model.messages;
  if (!model.read) {
    r.read_failure = read_failure(input, model.messages);
    unsigned long long limit_mb = 0;
    r.refused = input.open_error() == 0 && !input.stopped_at_memory_limit(limit_mb);
    r.plugin_said = error_messages(model.messages);
    return r;
  }
  if (streamed) {
    r.outputs.front().written = streaming.wrote();
    return r;
  }

  tally_items(model.items, r);
  // The model holds everything the writers need.
  if (conversion.release_input) conversion.release_input();
  std::ostream& warnings = conversion.warnings != nullptr ? *conversion.warnings : std::cerr;
  for (std::size_t i = 0; i < conversion.formats.size(); ++i) {
    std::ostream* out = open(i, true);
    if (out == nullptr) continue;
    OutputOutcome& outcome = r.outputs[i];
    try {
      outcome.sheet = write_model(model, conversion.formats[i], *conversion.drawing, *out, warnings);
      outcome.written = true;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const PageError& e) {
      outcome.why_not = e.what();
      outcome.ruled_out_by_drawing = true;
    } catch (const std::exception& e) {
      outcome.why_not = e.what();
    }
  }
  return r;
}

}  // namespace mxd
