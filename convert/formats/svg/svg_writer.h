// The model as one standalone SVG drawing.
//
// - The view box is the drawing's extent (of what is shown: a layer that is
//   off is in the file, hidden, but not in the view) with a margin of 5% of
//   its larger side (at least 1); one drawing unit is taken as one
//   millimetre for the width and height. A white sheet lies under the
//   drawing.
// - y points up: curves are drawn in model coordinates inside groups that
//   flip y (transform scale(1 -1)). Texts stand outside them, so they are not
//   mirrored, each placed by a matrix built from its frame: origin at the
//   start of the baseline, baseline along x_axis, characters upright along
//   y_axis, font size the height. A text's width, when positive, is its
//   textLength (glyphs and spacing stretched to it).
// - One group per layer at the top of the document, in layer order, that
//   Inkscape lists as a layer: id "layer-N" by the layer's number ("-2",
//   "-3" added should two layers share one; "layer-none" for the items
//   without a layer), class "layer", inkscape:groupmode "layer",
//   inkscape:label the layer's name (its number when it has none, "(no
//   layer)"), data-layer-number and data-layer-name (neither for items
//   without a layer); display="none" when the layer is not visible. Items
//   keep model order inside their layer's group. Round caps and joins are
//   set on the document.
// - Each compound is a group (class "compound", data-class, data-name) of
//   its members, in the group of the compound's own layer; a member whose own
//   layer is not visible has display="none".
// - Colours from the palette in drawing.h, dash patterns from its
//   dash_pattern (drawing units), round caps and joins so that the zero
//   dashes of the chain fonts show as dots (written as a dash of a thousandth
//   of the line width, which librsvg draws where it drops a zero one), line
//   widths in drawing units.
// - Failed items are left out silently; the items that prepare_drawing
//   cannot draw are left out with one warning line each.
#pragma once

#include <iosfwd>

#include "convert/drawing/drawing_options.h"
#include "convert/model/model.h"

namespace mxd {

// Of the options, the layer choice applies.
void write_svg(const Model& model, const DrawingOptions& options, std::ostream& out, std::ostream& warnings);
void write_svg(const Model& model, std::ostream& out, std::ostream& warnings);

}  // namespace mxd
