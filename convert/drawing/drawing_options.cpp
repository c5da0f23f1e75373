/*
 * Puts page settings into the words a user reads and refuses numbers outside their bounds. The
 * bounds are the rows of drawing_bounds: check_bounds finds a row with bounds_of, tests the value
 * with within and puts bounds_text into the exception it throws. The text functions build on one
 * another, sheet_text joining size_text, orientation_name and scale_text. No state is kept between
 * calls.
 */
#include "convert/drawing/drawing_options.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace mxd {
namespace {

// The shortest form, to a hundredth, rounded inwards so that the range
// shown holds only values within it: "1.06", "8192", "381000000".
std::string number_text(double value, bool round_up) {
  // The least paper side, 1.0583 mm, is shown as 1.06: rounded down to 1.05 it would name a value
  // that within refuses.
  const double rounded = (round_up ? std::ceil(value * 100) : std::floor(value * 100)) / 100;
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed).ptr;
  return std::string(text, end);
}

}  // namespace

const OptionBounds& bounds_of(Bounded what) {
  for (const OptionBounds& b : drawing_bounds)
    if (b.what == what) return b;
  // Reached when a value of Bounded has no row in drawing_bounds, so a new enumerator needs its
  // row.
  throw std::logic_error("no bounds for a drawing option");
}

// Both ends are allowed. NaN fails both comparisons and so counts as out of bounds.
bool within(const OptionBounds& bounds, double value) { return value >= bounds.least && value <= bounds.most; }

std::string bounds_text(const OptionBounds& bounds) {
  const std::string range = bounds.what == Bounded::kScale
                                ? scale_text(bounds.least) + " to " + scale_text(bounds.most)
                                : number_text(bounds.least, true) + " to " + number_text(bounds.most, false) + " " +
                                      bounds.unit;
  // A row without a reason holds an empty string, not null, as why is dereferenced here; the
  // brackets are then left out.
  return *bounds.why ? range + " (" + bounds.why + ")" : range;
}

std::string scale_text(double scale) {
  char text[400];
  // A scale up to 1 is inverted: 0.02 gives 1 / 0.02 = 50 and so "1:50", while 2.5 stays and gives
  // "2.5:1". 1 itself reads "1:1".
  const double n = scale <= 1 ? 1 / scale : scale;
  const bool whole = n == std::floor(n) && n < 1e16;
  // Fifteen figures, all a double holds for sure: 1:49 is 1 / (1 / 49),
  // which is 49.00000000000001.
  const auto end = whole ? std::to_chars(text, text + sizeof text, n, std::chars_format::fixed, 0).ptr
                         : std::to_chars(text, text + sizeof text, n, std::chars_format::general, 15).ptr;
  const std::string number(text, end);
  return scale <= 1 ? "1:" + number : number + ":1";
}

std::string mm_text(double mm) {
  char text[400];  // the longest double in full
  const auto end = std::to_chars(text, text + sizeof text, std::round(mm * 10) / 10, std::chars_format::fixed).ptr;
  return std::string(text, end);
}

std::string size_text(double width_mm, double height_mm) { return mm_text(width_mm) + " x " + mm_text(height_mm) + " mm"; }

std::string paper_name(const Paper& paper) {
  return paper.name.empty() ? size_text(paper.size.width_mm, paper.size.height_mm) : paper.name;
}

const char* orientation_name(Orientation orientation) {
  switch (orientation) {
    case Orientation::kPortrait: return "portrait";
    case Orientation::kLandscape: return "landscape";
    case Orientation::kBestFit: break;
  }
  return "";
}

std::string sheet_text(const Sheet& sheet) {
  const std::string size = size_text(sheet.width_mm, sheet.height_mm);
  const std::string page = sheet.paper.empty() ? "its own page (" + size + ")"
                                               : sheet.paper + " " + orientation_name(sheet.orientation) + " (" + size + ")";
  return page + " at " + scale_text(sheet.scale);
}

void check_bounds(const DrawingOptions& options) {
  const PageOptions& page = options.page;
  const auto check = [](Bounded what, double value) {
    const OptionBounds& b = bounds_of(what);
    if (!within(b, value)) throw std::invalid_argument(std::string(b.option) + " outside " + bounds_text(b));
  };
  // The first value out of bounds throws, so one message names one option. Empty lists of scales
  // or papers pass.
  check(Bounded::kSize, options.picture.size_pixels);
  check(Bounded::kMargin, page.margin_mm);
  for (double scale : page.scales) check(Bounded::kScale, scale);
  for (const Paper& paper : page.papers) {
    check(Bounded::kPaperSide, paper.size.width_mm);
    check(Bounded::kPaperSide, paper.size.height_mm);
  }
}

}  // namespace mxd
