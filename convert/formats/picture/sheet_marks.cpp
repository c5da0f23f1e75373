/*
 * Gathers the texts of a sheet's marks and draws the marks through a SheetPainter, which does the
 * measuring as well as the drawing. sheet_texts collects what does not depend on the page;
 * draw_sheet_marks then looks at the layout and draws the title block, the scale label or nothing.
 * The block is driven by one table of fields: the same entries give the boxes, the names and the
 * values, each value sized by fit_text. Positions stay in millimetres until they are turned into
 * page points just before drawing.
 */
#include "convert/formats/picture/sheet_marks.h"

#include <algorithm>

#include "convert/formats/picture/text_fonts.h"
#include "convert/text/encoding.h"

namespace mxd {
namespace {

enum class Value { kTitle, kScale, kPaper, kFileName, kDate, kSheet, kProgram };

// A field of the block, in millimetres from the block's top left corner;
// its value's size and the least it may shrink to.
struct Field {
  Value value;
  const char* name;
  double x, y, width, height;
  double size, least;
  bool bold;
};

constexpr double top_row_mm = 14;
constexpr double bottom_row_mm = title_block_height_mm - top_row_mm;
// The numbers after the name are x, y, width, height, size and least size. Fields with an equal y
// form a row, and draw_title_block compares y exactly, so the fields of a row must use the same
// constant.
constexpr Field fields[] = {
    {Value::kTitle, "Title", 0, 0, 120, top_row_mm, 5, 2.5, true},
    // The fit page's paper is its size, "200 x 167.2 mm", which needs the
    // smallest lettering to be whole.
    {Value::kScale, "Scale", 120, 0, 30, top_row_mm, 3.5, 1.8, false},
    {Value::kPaper, "Paper", 150, 0, 30, top_row_mm, 3.5, 1.8, false},
    {Value::kFileName, "File name", 0, top_row_mm, 70, bottom_row_mm, 2.5, 1.8, false},
    {Value::kDate, "Date (UTC)", 70, top_row_mm, 40, bottom_row_mm, 2.5, 1.8, false},
    {Value::kSheet, "Sheet", 110, top_row_mm, 20, bottom_row_mm, 2.5, 1.8, false},
    {Value::kProgram, "Program", 130, top_row_mm, 50, bottom_row_mm, 2.5, 1.8, false},
};
// Indices 2 and 6 are the last fields of the two rows, so these hold both rows to the block's
// right edge: 150 + 30 and 130 + 50 are both 180. Reordering the table or adding a field means
// changing the indices too.
static_assert(fields[2].x + fields[2].width == title_block_width_mm);
static_assert(fields[6].x + fields[6].width == title_block_width_mm);

constexpr double name_size_mm = 1.8;  // the smallest lettering ISO 3098 has
constexpr double descent = 1.0 / 3;   // of a capital, below the baseline
constexpr double inset_mm = 1.2;      // of the texts from the field's edges
constexpr double outer_line_mm = 0.5;
constexpr double inner_line_mm = 0.25;

std::string base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Formatted in UTC, so the text does not depend on the time zone of the machine. A time that
// gmtime_r cannot convert reads "unknown", as a missing one does.
std::string date_text(std::optional<std::time_t> time) {
  std::tm utc{};
  if (!time || gmtime_r(&*time, &utc) == nullptr) return "unknown";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &utc);
  return text;
}

// A sheet without a paper name shows its measures instead.
std::string paper_text(const Sheet& sheet) {
  return sheet.paper.empty() ? size_text(sheet.width_mm, sheet.height_mm) : sheet.paper;
}

std::string value_of(Value value, const PageLayout& layout, const SheetTexts& texts) {
  switch (value) {
    case Value::kTitle: return texts.title;
    case Value::kScale: return sheet_scale_text(layout.scale);
    case Value::kPaper: return paper_text(layout.sheet);
    case Value::kFileName: return texts.file_name;
    case Value::kDate: return texts.date;
    case Value::kSheet: return texts.sheet;
    case Value::kProgram: return texts.program;
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new Value has no case.
  return {};
}

void draw_title_block(SheetPainter& painter, const PageLayout& layout, const SheetTexts& texts) {
  const PageBox& box = layout.block;
  const auto x_of = [&](double mm) { return box.x_pt + mm * points_per_mm; };
  const auto y_of = [&](double mm) { return box.y_pt + mm * points_per_mm; };
  std::vector<PageBox> inner;
  for (const Field& f : fields)
    inner.push_back({x_of(f.x), y_of(f.y), f.width * points_per_mm, f.height * points_per_mm});
  painter.stroke_boxes(inner, inner_line_mm * points_per_mm);
  // Drawn after the fields, so that the 0.5 mm frame covers the 0.25 mm lines that the outer
  // fields have along the same edges.
  painter.stroke_boxes({box}, outer_line_mm * points_per_mm);

  for (const Field& f : fields) {
    const double left_pt = x_of(f.x + inset_mm);
    const double width_pt = (f.width - 2 * inset_mm) * points_per_mm;
    // The baseline lies one capital height below the inset, 1.2 + 1.8 = 3 mm under the field's
    // top. Font sizes are per em, so the capital height is divided by the face's ratio: at 0.729,
    // capitals of 1.8 mm need a size of about 2.47 mm.
    painter.show_text(left_pt, y_of(f.y + inset_mm + name_size_mm), drawable_utf8(f.name),
                      name_size_mm * points_per_mm / painter.capital_height_per_em(false), false);

    // Taken from the face the value is drawn in, since the bold face may have another ratio.
    const double per_capital = 1 / painter.capital_height_per_em(f.bold);
    const FittedText value = fit_text(painter, value_of(f.value, layout, texts), width_pt,
                                      f.size * points_per_mm * per_capital, f.least * points_per_mm * per_capital,
                                      f.bold);
    // The values of a row on one baseline, which keeps the largest clear
    // of the row's lower edge whatever size each was drawn at.
    double row_size = 0;
    for (const Field& other : fields)
      if (other.y == f.y) row_size = std::max(row_size, other.size);
    // Uses the sizes in the table, not the fitted ones. In the top row the title's 5 mm decides:
    // 14 - 1.2 - 5/3 puts the baseline about 11.13 mm down, for the scale and the paper too.
    const double baseline_pt = y_of(f.y + f.height - inset_mm - descent * row_size);
    painter.show_text(left_pt, baseline_pt, value.utf8, value.size_pt, f.bold);
  }
}

void draw_scale_label(SheetPainter& painter, const PageLayout& layout) {
  const std::string text = drawable_utf8(scale_label_text(layout.scale));
  const double size_pt = scale_label_size_mm * points_per_mm / painter.capital_height_per_em(false);
  const double width_pt = painter.text_width(text, size_pt, false);
  // Half the measured width to the left, which centres the label on label_x_pt.
  painter.show_text(layout.label_x_pt - width_pt / 2, layout.label_y_pt, text, size_pt, false);
}

}  // namespace

SheetTexts sheet_texts(const std::string& input, std::optional<std::time_t> file_time, const PageOptions& page) {
  SheetTexts texts;
  texts.file_name = utf8_from_file_name(base_name(input));
  if (page.title) {
    texts.title = *page.title;
  } else {
    const std::size_t dot = texts.file_name.rfind('.');
    // Only the last extension goes: "plate.v2.mxd" gives "plate.v2". A name whose only dot comes
    // first, such as ".mxd", stays whole, as its title would otherwise be empty.
    texts.title = dot == std::string::npos || dot == 0 ? texts.file_name : texts.file_name.substr(0, dot);
  }
  texts.date = date_text(file_time);
  texts.program = "mxdimport " WMX_VERSION;
  return texts;
}

void draw_sheet_marks(SheetPainter& painter, const PageLayout& layout, const SheetTexts& texts) {
  if (layout.title_block)
    draw_title_block(painter, layout, texts);
  else if (layout.scale_label)
    draw_scale_label(painter, layout);
}

FittedText fit_text(SheetPainter& painter, std::string_view utf8, double width_pt, double size_pt, double least_pt,
                    bool bold) {
  FittedText fitted{drawable_utf8(utf8), size_pt};
  const double width = painter.text_width(fitted.utf8, size_pt, bold);
  if (width <= width_pt) return fitted;
  // Unhinted, a text's width grows with its size in proportion; a hair
  // less keeps rounding from taking it past the field.
  const double shrunk = size_pt * width_pt / width * (1 - 1e-9);
  // A title 1.5 times too wide at 5 mm is drawn at about 3.33 mm; one three times too wide would
  // need 1.67 mm, below its least 2.5, and goes on to be cut.
  if (shrunk >= least_pt) {
    fitted.size_pt = shrunk;
    return fitted;
  }
  fitted.size_pt = least_pt;
  // Cutting only at these offsets keeps a character of several bytes from being split.
  std::vector<std::size_t> ends;  // where each character of the text ends
  for (std::size_t i = 0; i < fitted.utf8.size();) {
    next_utf8(fitted.utf8, i);
    ends.push_back(i);
  }
  const std::string ellipsis = "\u2026";
  // Spaces before the cut are dropped, so the ellipsis follows the last word directly; a count of
  // 0 leaves the ellipsis alone.
  const auto cut_at = [&](std::size_t count) {
    std::string cut = fitted.utf8.substr(0, count == 0 ? 0 : ends[count - 1]);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    return cut + ellipsis;
  };
  // The most characters that fit with the ellipsis after them.
  std::size_t fit = 0, beyond = ends.size();
  // Halves the range between a count taken to fit and one taken not to. The whole text is known to
  // be too wide at least_pt; a count of 0 is accepted unmeasured, so a very narrow field still
  // gets the ellipsis. With ten characters, 5 is tried first, then 7 if that fits.
  while (beyond - fit > 1) {
    const std::size_t mid = fit + (beyond - fit) / 2;
    if (painter.text_width(cut_at(mid), least_pt, bold) <= width_pt)
      fit = mid;
    else
      beyond = mid;
  }
  fitted.utf8 = cut_at(fit);
  return fitted;
}

}  // namespace mxd
