#include "write_model.h"

#include <iostream>

#include "convert/dxf_writer.h"
#include "convert/html_writer.h"
#include "convert/json_writer.h"
#include "convert/summary_writer.h"
#include "convert/svg_writer.h"

namespace mxd {

void write_model(const Model& model, Format format, const DrawingOptions& drawing, std::ostream& out) {
  switch (format) {
    case Format::kSummary: write_summary(model, out); break;
    case Format::kJson: write_json(model, out); break;
    case Format::kSvg: write_svg(model, drawing, out, std::cerr); break;
    case Format::kDxf: write_dxf(model, drawing, out, std::cerr); break;
    case Format::kHtml: write_html(model, drawing, out, std::cerr); break;
  }
}

}  // namespace mxd
