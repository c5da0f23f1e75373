// The model on paper (PDF) and as a picture (PNG), drawn with cairo from
// the same drawing preparation as SVG and DXF.
//
// - The page (page_layout.h): a paper from the list, at a scale from the
//   list, or the drawing's extent plus the margins; one drawing unit is
//   one millimetre on the paper at 1:1. A drawing that fits none is a
//   PageError, never a clipped page; so is a page larger than a PDF page
//   can be. A page beyond 14400 points (5.08 m) a side is still at true
//   size: it is drawn smaller by a whole number, its UserUnit, which is
//   then set in the page's dictionary (PDF 1.6), and readers scale it
//   back. cairo has no word for it, so such a PDF is kept in memory and
//   changed before it is written; every other PDF is written as cairo
//   makes it.
// - The PNG is the fit page at the loop's scale, its longer side
//   size_pixels, antialiased, on white unless transparent; its page is
//   bounded as the fit PDF page is. With a title block it is the PDF's
//   sheet instead.
// - The sheet's marks (sheet_marks.h): the title block, or the scale
//   label, in PDF and PNG alike.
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
// - The same input gives byte-identical output: the PDF's creation date
//   and the title block's date are the `file_time` given (the input's
//   modification time; the epoch in the PDF when it is not known), not now.
#pragma once

#include <ctime>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>

#include "convert/drawing/drawing.h"
#include "convert/drawing/drawing_options.h"
#include "convert/formats/picture/page_layout.h"
#include "convert/model/model.h"

namespace mxd {

// "cairo 1.16.0": the library that draws PDF and PNG, for --version.
std::string picture_library_version();

// Both throw std::invalid_argument for options beyond drawing_bounds and
// PageError before writing anything, and std::runtime_error when cairo
// fails (no memory for the picture). A stream that fails ends the writing
// and is left failed: why is for its owner to say (mxdimport's output file
// keeps the system's reason), not cairo, which knows only that it failed.
// Each returns the sheet that the page loop chose.
Sheet write_pdf(const Model& model, const DrawingOptions& options, std::optional<std::time_t> file_time,
                std::ostream& out, std::ostream& warnings);
Sheet write_png(const Model& model, const DrawingOptions& options, std::optional<std::time_t> file_time,
                std::ostream& out, std::ostream& warnings);

}  // namespace mxd
