// Text with cairo for PDF and PNG: the one font (text_font_family of
// drawing.h, its bold face for bold), unhinted so that a text measures the
// same on every surface, sized by its capitals, and fitted into a width.
// The drawing's texts and the sheet's marks are drawn through it alike.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/formats/picture/sheet_marks.h"
#include "convert/formats/picture/text_fonts.h"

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

// The sheet's marks drawn with cairo, in the context's user space.
class CairoSheetPainter : public SheetPainter {
 public:
  explicit CairoSheetPainter(cairo_t* cr) : cr_(cr) {}
  void stroke_boxes(const std::vector<PageBox>& boxes, double width_pt) override;
  void show_text(double x_pt, double y_pt, const std::string& utf8, double size_pt, bool bold) override;
  double text_width(const std::string& utf8, double size_pt, bool bold) override;
  double capital_height_per_em(bool bold) override;

 private:
  cairo_t* cr_;
};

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
