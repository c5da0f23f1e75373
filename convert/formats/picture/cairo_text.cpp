#include "convert/formats/picture/cairo_text.h"

#include <algorithm>
#include <vector>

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

FittedText fit_text(cairo_t* cr, std::string_view utf8, double width_pt, double size_pt, double least_pt) {
  FittedText fitted{drawable_utf8(utf8), size_pt};
  const double width = text_width(cr, fitted.utf8, size_pt);
  if (width <= width_pt) return fitted;
  // Unhinted, a text's width grows with its size in proportion; a hair
  // less keeps rounding from taking it past the field.
  const double shrunk = size_pt * width_pt / width * (1 - 1e-9);
  if (shrunk >= least_pt) {
    fitted.size_pt = shrunk;
    return fitted;
  }
  fitted.size_pt = least_pt;
  std::vector<std::size_t> ends;  // where each character of the text ends
  for (std::size_t i = 0; i < fitted.utf8.size();) {
    next_utf8(fitted.utf8, i);
    ends.push_back(i);
  }
  const std::string ellipsis = "\u2026";
  const auto cut_at = [&](std::size_t count) {
    std::string cut = fitted.utf8.substr(0, count == 0 ? 0 : ends[count - 1]);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    return cut + ellipsis;
  };
  // The most characters that fit with the ellipsis after them.
  std::size_t fit = 0, beyond = ends.size();
  while (beyond - fit > 1) {
    const std::size_t mid = fit + (beyond - fit) / 2;
    if (text_width(cr, cut_at(mid), least_pt) <= width_pt)
      fit = mid;
    else
      beyond = mid;
  }
  fitted.utf8 = cut_at(fit);
  return fitted;
}

std::string drawable_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = next_utf8(utf8, i);
    append_utf8(out, cp < 0x20 || (cp >= 0x7F && cp < 0xA0) ? U'\uFFFD' : cp);
  }
  return out;
}

MeasuringContext::MeasuringContext()
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr_(cairo_create(surface_.get())) {}

}  // namespace mxd
