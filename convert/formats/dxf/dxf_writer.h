// The model as an ASCII DXF drawing: R12 (the default, the version that the
// widest range of CAD and CAM software opens) or 2000.
//
// Layout: HEADER ($ACADVER AC1009, $DWGCODEPAGE ANSI_1252, $INSBASE, $EXTMIN,
// $EXTMAX, $LTSCALE 1), TABLES (LTYPE, LAYER, STYLE), BLOCKS (one per
// compound, with its members), ENTITIES (in model order; a compound is an
// INSERT of its block at the origin), EOF.
//
// - Layers: every layer that a drawn entity uses, and "0" for entities
//   without a layer; names mapped by dxf_layer_names. A layer that is not
//   visible is off (negative colour) and frozen (flag 1). Layer colour 7,
//   linetype CONTINUOUS.
// - Colours: the palette in drawing.h; the default colour is BYLAYER. The
//   yellow stays ACI 2, as CAD users expect it; black is 7, which CAD
//   programs draw black on a white sheet and white on a black screen.
// - Linetypes: "solid" fonts are CONTINUOUS; every other font with a dash
//   pattern (drawing.h) gets an LTYPE, named by standard_linetype_name when
//   the pattern has a standard shape (DASHED, DOT, CENTER, DIVIDE: the names
//   that programs which ignore the pattern draw) and else after the font,
//   described by the font's name; its elements are the pattern in drawing
//   units ($LTSCALE 1). An entity with the default font has no linetype
//   (BYLAYER).
// - Widths: R12 has no line weight, so only a 2D POLYLINE carries a width
//   (its start and end width, codes 40 and 41), when its item has a
//   positive line width attribute. LINE, CIRCLE and ARC stay the entities
//   that CAM software expects (a circle may be a hole to drill).
// - Arcs: degrees, anticlockwise, the start angle in [0, 360) and the end at
//   start + sweep, taken into [0, 360) as well. A sweep of a full turn is a
//   CIRCLE.
// - Polylines whose points share one z are 2D (that z is their elevation),
//   others 3D (no width). Inside a block a polyline is written as the LINEs
//   of its segments: ezdxf, which checks our files, mends every POLYLINE it
//   loads from a block (it leaves an ownerless SEQEND behind).
// - Texts: TEXT at the frame origin, height, rotation of the baseline, style
//   per font name (STANDARD plus one per font used, each on the font file
//   txt, which every CAD program has), the upside-down flag for a mirrored
//   frame. A text with a width is fitted (alignment 5) between its origin
//   and the point that width along its baseline, so that it keeps the
//   model's width in any font; without one it is left aligned. A slanted
//   frame is written upright. Values keep the Windows-1252 characters; see
//   dxf_text_value.
//
// DXF 2000 (AC1015) is the same drawing with what that version adds: a
// handle and an owner on every table, entry, block and entity, subclass
// markers, the tables VPORT (the whole drawing in view), VIEW, UCS, APPID,
// DIMSTYLE and BLOCK_RECORD, CLASSES and OBJECTS (the root and group
// dictionaries), $INSUNITS millimetres, $MEASUREMENT metric, $LWDISPLAY on
// and $HANDSEED above every handle; every entity carries its item's line
// width as a line weight (370, dxf_lineweight), an item without a positive
// width the width the pictures draw it with (25, not the default weight
// that CAD programs print as a hairline), and a 2D
// polyline is an LWPOLYLINE, also inside a block.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "convert/drawing/drawing_options.h"
#include "convert/model/model.h"
#include "convert/formats/dxf/dxf_sink.h"

namespace mxd {

// The same items as in SVG are left out, with the same warning lines. Of
// the options, the layer choice, the DXF version and the threads apply.
void write_dxf(const Model& model, const DrawingOptions& options, std::ostream& out, std::ostream& warnings);
void write_dxf(const Model& model, const DrawingOptions& options, DxfSink& sink, std::ostream& warnings);
void write_dxf(const Model& model, std::ostream& out, std::ostream& warnings);
void write_dxf(const Model& model, DxfSink& sink, std::ostream& warnings);

// A TEXT value: the degree, plus-minus and diameter signs (0xB0, 0xB1,
// 0xD8) as %%d, %%p and %%c; a '%' that would run into a following %% code
// as %%%, the code for a single percent sign. Every other byte stays.
std::string dxf_text_value(std::string_view cp1252_text);

// The standard line weight nearest to a width in millimetres, in
// hundredths of a millimetre (0.6 gives 60, 0.22 gives 20, 3 gives 211).
int dxf_lineweight(double width_mm);

}  // namespace mxd
