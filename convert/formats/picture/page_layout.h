// The page of PDF and PNG: which of the papers and scales asked for the
// drawing takes, in which orientation, where on it the drawing goes, and
// where the sheet's marks go (the title block, the scale label).
//
// - The loop: each paper in the order given, at each scale in the order
//   given, in the orientation that fits, landscape first unless one is
//   asked for; the first fit wins. With --scale fit each paper in turn
//   takes the drawing as large as its room allows (the way that allows
//   more; landscape when both allow as much), up to the largest scale of
//   drawing_bounds. Nothing that fits is a PageError that names what was
//   tried, never a clipped page.
// - On a paper the drawing is centred, unless that would put it on the
//   title block: then it is centred in the room above the block, or else
//   in the room left of it. With no paper (the fit page) the page is the
//   drawing at the scale plus the margins, the title block below the
//   drawing; the first scale whose page a PDF can hold wins.
// - The title block sits in the lower right corner within the margins,
//   title_block_width_mm by title_block_height_mm, and the drawing keeps
//   title_block_gap_mm clear of it. The scale label, when there is no
//   block, is centred under the drawing, which keeps room for it.
// - The PDF's page beyond 14400 points a side is in larger units (its
//   UserUnit). The PNG's page is the fit page at the loop's scale, unless
//   there is a title block: then it is the PDF's sheet, block and all.
//   With one scale and no block the papers choose nothing for the PNG:
//   it is the fit page at that scale, whatever the paper.
#pragma once

#include <string>

#include "convert/drawing/drawing.h"
#include "convert/drawing/drawing_options.h"

namespace mxd {

// Millimetres on the paper, at every scale. Text sizes are the height of
// the capitals, as the drawing's own texts are measured.
constexpr double title_block_width_mm = 180;  // the widest that ISO 7200 allows
constexpr double title_block_height_mm = 23;
constexpr double title_block_gap_mm = 5;
constexpr double scale_label_size_mm = 3.5;
constexpr double scale_label_gap_mm = 3;  // between the drawing and the label's capitals
// The room under the drawing for the label: its capitals and descenders
// (DejaVu's reach a third of a capital below the baseline).
constexpr double scale_label_band_mm = scale_label_gap_mm + scale_label_size_mm * 4 / 3;

// A box on the page in points, y down from the page's top.
struct PageBox {
  double x_pt = 0;
  double y_pt = 0;
  double width_pt = 0;
  double height_pt = 0;
};

// Where the drawing goes on the page, whose size is in points (1/72 inch).
struct PageLayout {
  double width_pt = 0;
  double height_pt = 0;
  double scale = 1;     // paper millimetres per drawing unit
  double centre_x = 0;  // the drawing point at (at_x_pt, at_y_pt): the extent's centre
  double centre_y = 0;
  double at_x_pt = 0;
  double at_y_pt = 0;
  // Points per unit of the PDF page: its sides are width_pt / user_unit
  // and height_pt / user_unit units. 1 for every page within 14400 points.
  double user_unit = 1;
  Sheet sheet;  // what the loop chose
  bool title_block = false;
  PageBox block;
  bool scale_label = false;
  double label_x_pt = 0;  // the middle of the label's baseline
  double label_y_pt = 0;
};

// The PDF's page and the PNG's. Both throw PageError.
PageLayout page_layout(const Extent& extent, const PageOptions& page);
PageLayout picture_layout(const Extent& extent, const PageOptions& page);

// The scale as the sheet shows it: "1:2", "2:1"; one that --scale fit
// made, and that has no short form, to four figures: "≈1:2.768".
std::string sheet_scale_text(double scale);
std::string scale_label_text(double scale);  // "Scale 1:2"

}  // namespace mxd
