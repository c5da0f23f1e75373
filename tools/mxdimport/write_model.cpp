/*
 * Sends a complete model to the writer of its format, or hands an import's items on to a summary
 * or JSON writer as they arrive. On the streamed path begin() must run before item() and end(),
 * since it creates the writer that both forward to.
 */
#include "write_model.h"

#include <sys/stat.h>

#include <ctime>
#include <iostream>

#include "convert/formats/dxf/dxf_writer.h"
#include "convert/formats/html/html_writer.h"
#include "convert/formats/json/json_writer.h"
#include "convert/formats/picture/picture_writer.h"
#include "convert/formats/summary/summary_writer.h"
#include "convert/formats/svg/svg_writer.h"

namespace mxd {
namespace {

// The PDF's creation date: the same input gives the same file.
std::time_t modification_time(const std::string& path) {
  struct stat st {};
  // A failed stat gives 0, so the date stays fixed instead of following the clock.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

}  // namespace

void write_model(const Model& model, Format format, const DrawingOptions& drawing, std::ostream& out) {
  switch (format) {
    case Format::kSummary: write_summary(model, out); break;
    case Format::kJson: write_json(model, out); break;
    case Format::kSvg: write_svg(model, drawing, out, std::cerr); break;
    case Format::kDxf: write_dxf(model, drawing, out, std::cerr); break;
    case Format::kHtml: write_html(model, drawing, out, std::cerr); break;
    case Format::kPdf: write_pdf(model, drawing, modification_time(model.input), out, std::cerr); break;
    case Format::kPng: write_png(model, drawing, out, std::cerr); break;
  }
}

bool is_streamed(Format format) { return format == Format::kSummary || format == Format::kJson; }

void StreamedWriter::begin(const Model& model) {
  std::ostream* out = open_(model.read);
  // With no stream writer_ stays empty, which item() and end() test before they forward.
  if (out == nullptr) return;
  if (format_ == Format::kSummary)
    writer_ = std::make_unique<SummaryWriter>(*out);
  else
    writer_ = std::make_unique<JsonWriter>(*out);
  writer_->begin(model);
}

void StreamedWriter::item(const Item& item) {
  // Counted as a range of one item, and before the test of writer_, so the count is right even
  // when nothing is written.
  num_failed_items_ += mxd::num_failed_items(ItemRange(&item, &item + 1));
  if (writer_) writer_->item(item);
}

void StreamedWriter::end(const Model& model) {
  if (writer_) writer_->end(model);
}

}  // namespace mxd
