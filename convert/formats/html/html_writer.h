// The model as one self-contained HTML page that draws the drawing on a
// canvas and lets a reader pan, zoom, switch layers, inspect items, find them
// by name and see what did not translate. Nothing is fetched when the page
// is opened: the viewer's script and style (convert/viewer/, embedded at
// build time) and the drawing's data are all inline.
//
// The data is one JSON object inside <script type="application/json">. It is
// pure ASCII: every character outside printable ASCII, and < > & ' besides,
// is a \u escape, so no text of the file can end the script element, open an
// HTML comment or smuggle in U+2028/U+2029, and the page reads the same in
// any character encoding. The viewer puts every text on the page through
// textContent, never as markup.
//
// What the page draws is what prepare_drawing keeps, with the SVG's colours,
// dash patterns, widths and layer visibility (drawing.h). The data:
//   "input"     the input file name
//   "read"      whether the plug-in read the file
//   "extent"    [min x, min y, max x, max y] of the items shown on opening,
//               or null when none is
//   "layers"    [{"number", "name", "visible", "items", "failed"}]: the
//               drawing's layers and those that only failed items use, in
//               key order; number and name are absent for items without a
//               layer; "items" counts the drawn items on it, compounds and
//               members, "failed" the failed ones
//   "fonts"     [{"name", "segments"}]: the curve fonts items use
//   "styles"    [[colour, width, dashes]]: how a stroke is drawn, in drawing
//               units; a 0 dash is a dot
//   "attributes" [{"layer", "visible", "colour", "font", "width", "style"}]:
//               each distinct attribute set, with only the keys the item has
//               ("colour": null is the default colour, "font": null the
//               default font); "layer" and "font" index the tables above
//   "items"     one array per drawn item, compound members right after their
//               compound: [type, name or null, attribute set, parent, ...]
//               with parent the index of the compound holding it or -1, and
//               after it, by type,
//                 0 line      x1 y1 z1 x2 y2 z2
//                 1 circle    cx cy cz r
//                 2 arc       cx cy cz r start end sweep (radians)
//                 3 polyline  x y z, x y z, ...
//                 4 text      string font height width ox oy oz ux uy vx vy
//                             (u the unit baseline, v the unit upward
//                             direction, as text_frame gives them)
//                 5 compound  class
//   "failed"    [[kind, name, layer number, layer name, compound name]] for
//               every failed item, members too, nulls where absent
//   "left_out"  the warning lines of the items the drawing leaves out
//   "messages"  [[channel, text]] as the plug-in wrote them
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "convert/drawing/drawing_options.h"
#include "convert/model/model.h"

namespace mxd {

// Writes the page to `out`; the lines about items that cannot be drawn go
// to `warnings` as well as into the page. Of the options only the layer
// choice matters: the layers it leaves out are not in the page, and the
// layers it switches on start checked.
void write_html(const Model& model, const DrawingOptions& options, std::ostream& out, std::ostream& warnings);
void write_html(const Model& model, std::ostream& out, std::ostream& warnings);

// A JSON string literal, quotes included, that is safe inside an HTML
// script element: ASCII only, with < > & ' and every control written as \u
// escapes. The first takes Windows-1252 text, the second UTF-8 (an invalid
// sequence becomes U+FFFD).
void append_script_string(std::string& out, std::string_view cp1252_text);
void append_script_string_utf8(std::string& out, std::string_view utf8_text);

}  // namespace mxd
