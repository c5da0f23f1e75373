// Text with cairo for PDF and PNG: the one font (text_font_family of
// drawing.h, its bold face for bold), unhinted so that a text measures the
// same on every surface, sized by its capitals, and fitted into a width.
// The drawing's texts and the sheet's marks are drawn through it alike.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace mxd {

// The font, bold or not, with unhinted metrics.
void select_picture_font(cairo_t* cr, bool bold);

// The top of the face's H in em, measured with cairo once per face (the
// font's own figure when it cannot be measured).
double capital_height_per_em(bool bold);

// The font size whose capitals stand `capital_height` high, in any unit.
inline double size_for_capitals(double capital_height, bool bold) {
  return capital_height / capital_height_per_em(bold);
}

// How far `utf8` reaches at `size_pt` in the font selected: its advance,
// or its ink where that reaches further.
double text_width(cairo_t* cr, const std::string& utf8, double size_pt);

// A text in a field `width_pt` wide: at `size_pt` when it fits, else as
// small as fits down to `least_pt`, else at `least_pt` cut short with an
// ellipsis.
struct FittedText {
  std::string utf8;
  double size_pt = 0;
};
FittedText fit_text(cairo_t* cr, std::string_view utf8, double width_pt, double size_pt, double least_pt);

// UTF-8 as the pictures draw it: control characters (C0, DEL, C1) and
// malformed bytes become U+FFFD, so that none reaches the PDF's text.
std::string drawable_utf8(std::string_view utf8);

// A context without a page, to measure texts on before a page is made.
class MeasuringContext {
 public:
  MeasuringContext();
  cairo_t* get() const { return cr_.get(); }

 private:
  struct Deleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  };
  std::unique_ptr<cairo_surface_t, Deleter> surface_;
  std::unique_ptr<cairo_t, Deleter> cr_;
};

}  // namespace mxd
