// What a sheet carries besides the drawing: the title block, in the manner
// of ISO 7200 (fields with a small name in their top left corner and their
// value below it, all real text; 180 mm wide, as that standard's widest),
// or else the scale label under the drawing.
//
//   +------------------------------------------------+------------+------------+
//   | Title                                          | Scale      | Paper      |
//   |  plate                                         |  1:2       |  A3        |
//   +---------------------------+-------------------+--------+-----------------+
//   | File name                 | Date (UTC)        | Sheet  | Program         |
//   |  plate.mxd                |  2024-01-02 03:04 |  1/1   |  mxdimport 0.1.0|
//   +---------------------------+-------------------+--------+-----------------+
//
// Sizes are capital heights: the title 5 mm (bold), the scale and paper
// 3.5 mm, the rest 2.5 mm, the fields' names 1.8 mm. A value too long for
// its field is drawn smaller, down to a least size (the title to half its
// own, the others to 1.8 mm), and beyond that cut short with an ellipsis.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/drawing/drawing_options.h"
#include "convert/formats/picture/page_layout.h"

namespace mxd {

// The block's texts that do not come from the page, in UTF-8.
struct SheetTexts {
  std::string title;
  std::string file_name;
  std::string date;  // "2024-01-02 03:04", in UTC; "unknown" when the file's time is not known
  std::string sheet = "1/1";
  std::string program;  // "mxdimport 0.1.0"
};

// The title is the page's, or else the input's name without its folder and
// its extension; the file name is the input's without its folder.
SheetTexts sheet_texts(const std::string& input, std::optional<std::time_t> file_time, const PageOptions& page);

// What the marks are drawn with, in page points, y down, all in black:
// cairo for PNG, the PDF writer's own page for PDF.
class SheetPainter {
 public:
  virtual ~SheetPainter() = default;
  // The outlines of `boxes`, `width_pt` wide, with square caps and mitred joins.
  virtual void stroke_boxes(const std::vector<PageBox>& boxes, double width_pt) = 0;
  // `utf8` (drawable_utf8) with its baseline from (x_pt, y_pt), at font size `size_pt`.
  virtual void show_text(double x_pt, double y_pt, const std::string& utf8, double size_pt, bool bold) = 0;
  // How far `utf8` reaches at `size_pt`: its advance, or its ink where that reaches further.
  virtual double text_width(const std::string& utf8, double size_pt, bool bold) = 0;
  // The top of the face's H over its em.
  virtual double capital_height_per_em(bool bold) = 0;
};

// Draws the marks that `layout` has.
void draw_sheet_marks(SheetPainter& painter, const PageLayout& layout, const SheetTexts& texts);

// A text in a field `width_pt` wide: at `size_pt` when it fits, else as
// small as fits down to `least_pt`, else at `least_pt` cut short with an
// ellipsis.
struct FittedText {
  std::string utf8;
  double size_pt = 0;
};
FittedText fit_text(SheetPainter& painter, std::string_view utf8, double width_pt, double size_pt, double least_pt,
                    bool bold);

}  // namespace mxd
