// The model as an ASCII DXF R12 drawing, the version that the widest range
// of CAD and CAM software opens.
//
// Layout: HEADER ($ACADVER AC1009, $DWGCODEPAGE ANSI_1252, $INSBASE, $EXTMIN,
// $EXTMAX, $LTSCALE 1), TABLES (LTYPE, LAYER, STYLE), BLOCKS (one per
// compound, with its members), ENTITIES (in model order; a compound is an
// INSERT of its block at the origin), EOF.
//
// - Layers: every layer that a drawn entity uses, and "0" for entities
//   without a layer; names mapped by dxf_layer_names. A layer that is not
//   visible is off (negative colour). Layer colour 7, linetype CONTINUOUS.
// - Colours: the palette in drawing.h; the default colour is BYLAYER.
// - Linetypes: "solid" fonts are CONTINUOUS; every other font with a dash
//   pattern (drawing.h) gets an LTYPE named after it, described by the
//   font's name; its elements are the pattern in drawing units ($LTSCALE 1).
//   An entity with the default font has no linetype (BYLAYER).
// - Widths: R12 has no line weight, so only a 2D POLYLINE carries a width
//   (its start and end width, codes 40 and 41), when its item has a
//   positive line width attribute. LINE, CIRCLE and ARC stay the entities that CAM
//   software expects (a circle may be a hole to drill) and carry no width.
// - Arcs: degrees, anticlockwise, the start angle in [0, 360) and the end at
//   start + sweep, taken into [0, 360) as well. A sweep of a full turn is a
//   CIRCLE.
// - Polylines whose points share one z are 2D (that z is their elevation),
//   others 3D (no width). Inside a block a polyline is written as the LINEs
//   of its segments: ezdxf, which checks our files, mends every POLYLINE it
//   loads from a block (it leaves an ownerless SEQEND behind).
// - Texts: TEXT at the frame origin, baseline left, height, rotation of the
//   baseline, style per font name (STANDARD plus one per font used), the
//   upside-down flag for a mirrored frame. The width is not written (the
//   width factor would need the font's metrics) and a slanted frame is
//   written upright. Values keep the Windows-1252 characters; see
//   dxf_text_value.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "convert/drawing_options.h"
#include "convert/model.h"
#include "convert/dxf_sink.h"

namespace mxd {

// The same items as in SVG are left out, with the same warning lines. Of
// the options, the layer choice and the DXF version apply.
void write_dxf(const Model& model, const DrawingOptions& options, std::ostream& out, std::ostream& warnings);
void write_dxf(const Model& model, const DrawingOptions& options, DxfSink& sink, std::ostream& warnings);
void write_dxf(const Model& model, std::ostream& out, std::ostream& warnings);
void write_dxf(const Model& model, DxfSink& sink, std::ostream& warnings);

// A TEXT value: the degree, plus-minus and diameter signs (0xB0, 0xB1,
// 0xD8) as %%d, %%p and %%c; a '%' that would run into a following %% code
// as %%%, the code for a single percent sign. Every other byte stays.
std::string dxf_text_value(std::string_view cp1252_text);

}  // namespace mxd
