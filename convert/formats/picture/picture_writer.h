// The model on paper (PDF) and as a picture (PNG), drawn with cairo from
// the same drawing preparation as SVG and DXF.
//
// - The page: with no paper (fit), the drawing's extent at the scale plus
//   the margin on each side; on a paper, the drawing centred on it, the
//   orientation the one it fits (the one its shape suits when it fits
//   both) unless one is asked for; --scale fit makes it as large as the
//   paper allows within the margins (at most the largest scale of
//   drawing_bounds, for a drawing of next to no size). One drawing unit is
//   one millimetre on the paper at 1:1. A drawing that does not fit is a
//   PageError, never a clipped page; so is a page larger than a PDF page
//   can be.
// - A page beyond 14400 points (5.08 m) a side is still at true size: it
//   is drawn smaller by a whole number, its UserUnit, which is then set in
//   the page's dictionary (PDF 1.6), and readers scale it back. cairo has
//   no word for it, so such a PDF is kept in memory and changed before it
//   is written; every other PDF is written as cairo makes it.
// - The PNG is the fit page at the scale (for --scale fit, the scale the
//   paper gives), its longer side size_pixels, antialiased, on white unless
//   transparent; its page is bounded as the fit PDF page is.
// - Curves are vectors: lines and polylines as lines, arcs and circles as
//   cairo's curves (an arc of a radius beyond a million units of the page,
//   whose centre lies far off the page, as 64 chords: on the page it is
//   straight to a hundredth of a unit), round caps and joins. Colours from the palette in
//   drawing.h (as in SVG); mono draws everything black. Line widths and the
//   curve fonts' dash patterns are pen sizes: millimetres on the paper, at
//   every scale, as in the SVG at 1:1; the dots of the chain fonts are
//   dashes of next to no length (see give_dots_length), which show as dots
//   through the round caps.
// - Texts are real text in DejaVu Sans (its bold face for a font whose name
//   says bold), at their frame's origin and angle, their capitals as high
//   as their height (the top of the face's H measured), stretched along the
//   baseline to their width when it is positive; control characters show
//   as U+FFFD. A text too small to have
//   a size on the page (below a millionth of its unit) is left out.
// - Items on layers that are off are left out, and so are those in
//   compounds on such layers.
// - The same input gives byte-identical output: the PDF's creation date is
//   the `created` time given (the input's modification time), not now.
#pragma once

#include <string>

#include <ctime>
#include <iosfwd>
#include <stdexcept>

#include "convert/drawing/drawing.h"
#include "convert/drawing/drawing_options.h"
#include "convert/model/model.h"

namespace mxd {

// "cairo 1.16.0": the library that draws PDF and PNG, for --version.
std::string picture_library_version();

// Where the drawing goes on the page, whose size is in points (1/72 inch).
struct PageLayout {
  double width_pt = 0;
  double height_pt = 0;
  double scale = 1;     // paper millimetres per drawing unit
  double centre_x = 0;  // the drawing point at the page's centre
  double centre_y = 0;
  // Points per unit of the PDF page: its sides are width_pt / user_unit
  // and height_pt / user_unit units. 1 for every page within 14400 points.
  double user_unit = 1;
};

// Throws PageError.
PageLayout page_layout(const Extent& extent, const PageOptions& page);
// The fit page at `scale`, without the PDF page's bounds and units.
PageLayout fit_page_layout(const Extent& extent, double scale, double margin_mm);

// Both throw std::invalid_argument for options beyond drawing_bounds and
// PageError before writing anything, and std::runtime_error when cairo
// fails (no memory for the picture). A stream that fails ends the writing
// and is left failed: why is for its owner to say (mxdimport's output file
// keeps the system's reason), not cairo, which knows only that it failed.
void write_pdf(const Model& model, const DrawingOptions& options, std::time_t created, std::ostream& out,
               std::ostream& warnings);
void write_png(const Model& model, const DrawingOptions& options, std::ostream& out, std::ostream& warnings);

}  // namespace mxd
