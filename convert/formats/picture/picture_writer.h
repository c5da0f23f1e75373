// The model as a picture (PNG), drawn with cairo from the same drawing
// preparation and page as SVG, DXF and the PDF (convert/formats/pdf).
//
// - The PNG is the fit page at the loop's scale (page_layout.h), its
//   longer side size_pixels, antialiased, on white unless transparent;
//   its page is bounded as the fit PDF page is. With a title block it is
//   the PDF's sheet instead.
// - The sheet's marks (sheet_marks.h): the title block, or the scale
//   label, as on the PDF.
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
//   Without DejaVu Sans on the system the PNG is refused (text_fonts.h).
// - Items on layers that are off are left out, and so are those in
//   compounds on such layers.
// - The same input gives byte-identical output: the title block's date is
//   the `file_time` given (the input's modification time), not now.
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

// "cairo 1.16.0": the library that draws the PNG, for --version.
std::string picture_library_version();

// Throws std::invalid_argument for options beyond drawing_bounds and
// PageError before writing anything, FontsMissing without the font, and
// std::runtime_error when cairo fails (no memory for the picture). A
// stream that fails ends the writing and is left failed: why is for its
// owner to say (mxdimport's output file keeps the system's reason), not
// cairo, which knows only that it failed. Returns the sheet that the page
// loop chose.
Sheet write_png(const Model& model, const DrawingOptions& options, std::optional<std::time_t> file_time,
                std::ostream& out, std::ostream& warnings);

}  // namespace mxd
