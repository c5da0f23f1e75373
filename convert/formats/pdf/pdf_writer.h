// The model on paper: a PDF page of our own making, from the same drawing
// preparation and page as SVG, DXF and PNG.
//
// - The page (page_layout.h): a paper from the list, at a scale from the
//   list, or the drawing's extent plus the margins; one drawing unit is
//   one millimetre on the paper at 1:1. A drawing that fits none is a
//   PageError, never a clipped page; so is a page larger than a PDF page
//   can be. A page beyond 14400 points (5.08 m) a side is still at true
//   size: its unit is a whole number of points, its /UserUnit (PDF 1.6).
// - The sheet's marks (sheet_marks.h): the title block, or the scale label.
// - The content is formatted in runs of items (ordered_chunks.h) on the
//   writer threads, each run its own FlateDecode stream in the page's
//   /Contents, cut the same way on any number of threads: the bytes are
//   the same whatever the threads, for one libdeflate version.
// - Curves: lines and polylines as lines, arcs and circles as Bézier
//   curves within a hundredth of a point of the circle (an arc of a radius
//   beyond a million units of the page, whose centre lies far off the
//   page, as 64 chords), round caps and joins. Colours from the palette in
//   drawing.h (as in SVG); mono draws everything black. Line widths and
//   the curve fonts' dash patterns are pen sizes: millimetres on the
//   paper, at every scale; the dots of the chain fonts are dashes of next
//   to no length (give_dots_length), which show as dots through the round
//   caps. Curves in a row drawn alike are one path.
// - Texts are real text in DejaVu Sans (its bold face for a font whose
//   name says bold), embedded as subsets (pdf_fonts.h), at their frame's
//   origin and angle, their capitals as high as their height, stretched
//   along the baseline to their width when it is positive; each character
//   through the font's cmap, without kerning; control characters show as
//   U+FFFD, and a character the font lacks as its .notdef, with one
//   warning for the text. A text too small to have a size on the page
//   (below a millionth of its unit) is left out.
// - Items on layers that are off are left out, and so are those in
//   compounds on such layers.
// - The same input gives byte-identical output: the creation date and the
//   title block's date are the `file_time` given (the input's modification
//   time; the epoch in the PDF when it is not known), not now.
#pragma once

#include <ctime>
#include <iosfwd>
#include <optional>
#include <string>

#include "convert/drawing/drawing.h"
#include "convert/drawing/drawing_options.h"
#include "convert/formats/picture/page_layout.h"
#include "convert/model/model.h"

namespace mxd {

// Throws std::invalid_argument for options beyond drawing_bounds, PageError
// and FontsMissing before writing anything. A stream that fails is left
// failed, for its owner to say why. Returns the sheet the page loop chose.
Sheet write_pdf(const Model& model, const DrawingOptions& options, std::optional<std::time_t> file_time,
                std::ostream& out, std::ostream& warnings);

// The same page apart from a document (PdfPageFile of pdf_document.h), for
// a PDF of several drawings that another process puts together.
Sheet write_pdf_page(const Model& model, const DrawingOptions& options, std::optional<std::time_t> file_time,
                     std::ostream& out, std::ostream& warnings);

// "libdeflate v1.14, HarfBuzz 6.0.0": what the PDF is made with, for --version.
std::string pdf_library_versions();

}  // namespace mxd
