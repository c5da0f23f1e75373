// Contours of a prepared drawing: which of its items a CAM program gets,
// as pieces to chain, holes to drill or items kept as drawn, and the report
// that says per layer which contours close and where they do not.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "convert/contours/checks.h"
#include "convert/contours/contours.h"
#include "convert/drawing/drawing.h"
#include "convert/model/model.h"

namespace mxd {

// A hole reaches the model as a circle named wx<record>_Hole_<index>.
bool is_hole(const Item& item);

struct CamSelection {
  std::vector<const DrawnItem*> pieces;  // lines, arcs, circles and polylines to chain, in drawing order
  std::vector<const DrawnItem*> holes;
  std::vector<const DrawnItem*> kept;    // texts and compounds, written as drawn
};

// Only the geometry of the top level: texts, compounds, items on layers
// that are off and items drawn dashed, dotted or in a chain line are left
// out, unless `annotations`, or their layer is marked in `keep_layer` (by
// the drawing's layer index; a layer named in the layer map).
CamSelection select_for_cam(const Drawing& drawing, bool annotations, const std::vector<bool>& keep_layer);

// The pieces chained and nested, each piece's group its drawing layer
// index and its id its place in `pieces`.
struct DrawingContours {
  Contours contours;
  ContourPieces pieces;
};
DrawingContours chain_drawing(const std::vector<const DrawnItem*>& pieces, double join_tolerance);

// ---- the report

constexpr std::size_t max_listed_crossings = 1000;  // per layer; all found are counted

struct ReportedPiece {
  std::size_t item = 0;  // its index among the model's items
  std::string name;      // as the model has it (Windows-1252), empty without one
  bool reversed = false;
};

struct ClosedReport {
  double area = 0;  // positive
  double length = 0;
  Vec2 start;
  bool anticlockwise = true;  // as the cam profile writes it, by its depth
  unsigned depth = 0;
  std::size_t num_pieces = 0;
  std::vector<ReportedPiece> pieces;
};

struct OpenReport {
  Vec2 start, end;
  double length = 0;
  Gap at_start, at_end;
  std::size_t num_pieces = 0;
  std::vector<ReportedPiece> pieces;
};

struct PlaceReport {
  Vec2 at;
  std::size_t num_pieces = 0;  // meetings; 2 for a crossing
};

struct LayerContours {
  LayerKey key;
  std::vector<ClosedReport> closed;
  std::vector<OpenReport> open;
  std::vector<PlaceReport> meetings;   // three or more pieces at one point
  std::vector<PlaceReport> crossings;  // the first max_listed_crossings
  std::size_t num_crossings = 0;
  std::size_t num_too_short = 0;
};

struct ContourReport {
  double join_tolerance = default_join_tolerance_mm;
  bool crossings_complete = true;
  std::vector<LayerContours> layers;  // those with a piece, in the drawing's layer order
};

// Of the pieces the cam profile chains by default (shown, solid, not
// holes); the pieces named only when `with_pieces`.
ContourReport report_contours(const Model& model, const Drawing& drawing, double join_tolerance, bool with_pieces);

}  // namespace mxd
