// Text with cairo for PDF and PNG: the one font, unhinted so that a text
// measures the same on every surface, and texts fitted into a width.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace mxd {

constexpr const char* font_family = "DejaVu Sans";

// The font, bold or not, with unhinted metrics.
void select_picture_font(cairo_t* cr, bool bold);

// How far `utf8` reaches at `size_pt` in the font selected: its advance,
// or its ink where that reaches further.
double text_width(cairo_t* cr, const std::string& utf8, double size_pt);

// The size of the font selected whose capitals stand `cap_pt` high.
double size_for_capitals(cairo_t* cr, double cap_pt);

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
