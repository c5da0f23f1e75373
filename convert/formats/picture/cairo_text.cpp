#include "convert/formats/picture/cairo_text.h"

#include <algorithm>

#include "convert/drawing/drawing.h"
#include "convert/text/encoding.h"

namespace mxd {
namespace {

// The top of H in em, measured on a surface of its own at a size where the
// font's units are whole pixels: a page's scale might make the glyph too
// small or too large for the font library.
double measured_capital_height(bool bold) {
  constexpr double size = 2048;
  MeasuringContext measure;
  cairo_t* cr = measure.get();
  select_picture_font(cr, bold);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t h;
  cairo_text_extents(cr, "H", &h);
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS && -h.y_bearing > 0 ? -h.y_bearing / size : cap_height_per_em;
}

}  // namespace

void select_picture_font(cairo_t* cr, bool bold) {
  cairo_select_font_face(cr, text_font_family, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // Unhinted metrics: a text measures the same in the PDF and the PNG.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

double capital_height_per_em(bool bold) {
  if (bold) {
    static const double heavy = measured_capital_height(true);
    return heavy;
  }
  static const double regular = measured_capital_height(false);
  return regular;
}

double text_width(cairo_t* cr, const std::string& utf8, double size_pt) {
  cairo_set_font_size(cr, size_pt);
  cairo_text_extents_t e;
  cairo_text_extents(cr, utf8.c_str(), &e);
  return std::max(e.x_advance, e.x_bearing + e.width);
}

void CairoSheetPainter::stroke_boxes(const std::vector<PageBox>& boxes, double width_pt) {
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, 0, 0, 0);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  cairo_set_dash(cr_, nullptr, 0, 0);
  cairo_set_line_width(cr_, width_pt);
  for (const PageBox& b : boxes) cairo_rectangle(cr_, b.x_pt, b.y_pt, b.width_pt, b.height_pt);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoSheetPainter::show_text(double x_pt, double y_pt, const std::string& utf8, double size_pt, bool bold) {
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, 0, 0, 0);
  select_picture_font(cr_, bold);
  cairo_set_font_size(cr_, size_pt);
  cairo_move_to(cr_, x_pt, y_pt);
  cairo_show_text(cr_, utf8.c_str());
  cairo_new_path(cr_);
  cairo_restore(cr_);
}

double CairoSheetPainter::text_width(const std::string& utf8, double size_pt, bool bold) {
  cairo_save(cr_);
  select_picture_font(cr_, bold);
  const double width = mxd::text_width(cr_, utf8, size_pt);
  cairo_restore(cr_);
  return width;
}

double CairoSheetPainter::capital_height_per_em(bool bold) { return mxd::capital_height_per_em(bold); }

MeasuringContext::MeasuringContext()
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr_(cairo_create(surface_.get())) {}

}  // namespace mxd
