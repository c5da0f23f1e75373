/*
 * Reads the text of each drawing option into a typed value, one function per option and without
 * regard to the others; check_drawing_options then judges the page options together once all are
 * known. The number readers rest on std::from_chars, which ignores the locale, so "2.5" means the
 * same everywhere. A missing result from paper_of or scale_of is a valid answer, "fit", while a
 * value that cannot be taken is thrown as a UsageError.
 */
#include "drawing_option_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "command_line.h"

namespace mxd {
namespace {

// A PDF page should lie between 3 and 14400 units of 1/72 inch on a side;
// readers refuse larger ones.
constexpr double max_paper_mm = 14400 / 72.0 * 25.4;
// This comes to about 1.0583 mm, and the upper limit to 5080 mm.
constexpr double min_paper_mm = 3 / 72.0 * 25.4;

std::string lower(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool all_digits(std::string_view text) {
  // The test for empty text is needed because all_of is true for an empty range.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal number ("10", "2.5", "1e3"), finite and not negative.
std::optional<double> number_of(std::string_view text) {
  // from_chars would accept a minus sign; refusing it up front keeps out "-0" too.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "10mm" is caught by the end pointer.
  // It also reads "inf" and "nan", which isfinite turns away.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The two numbers around `separator` ("210x297", "1:50").
bool pair_of(std::string_view text, char separator, std::optional<double>& a, std::optional<double>& b) {
  // Splits at the first separator; in "1:2:3" the second part is "2:3", which number_of refuses.
  // The outputs can be half filled when the result is false.
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return false;
  a = number_of(text.substr(0, at));
  b = number_of(text.substr(at + 1));
  return a && b;
}

std::string format_mm(double mm) {
  char text[32];
  // Without a precision to_chars writes the shortest text that reads back as the same number,
  // "297" or "215.9", and 32 characters are enough for any double.
  const auto end = std::to_chars(text, text + sizeof text, mm).ptr;
  return std::string(text, end);
}

}  // namespace

std::vector<LayerToken> layer_list_of(const std::string& list) {
  std::vector<LayerToken> tokens;
  std::string_view rest = list;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view entry = trimmed(rest.substr(0, comma));
    if (entry.empty()) throw UsageError("--layers '" + list + "' has an empty entry");
    LayerToken token;
    if (all_digits(entry)) {
      // Drops leading zeros but keeps the last digit: "007" becomes "7", and "000", where the
      // search finds nothing, becomes "0".
      const std::string_view digits = entry.substr(std::min(entry.find_first_not_of('0'), entry.size() - 1));
      // Starts out of range, so a number of four or more digits, which is never parsed, fails the
      // same test as one that is too large.
      int number = max_layer_number + 1;
      if (digits.size() <= 3) std::from_chars(digits.data(), digits.data() + digits.size(), number);
      if (number > max_layer_number)
        throw UsageError("--layers: layer number " + std::string(entry) + " is out of range (0-" +
                         std::to_string(max_layer_number) + ")");
      token.number = number;
    } else {
      // Anything not purely digits is a name, such as "3D", kept in the case it was typed.
      token.name = std::string(entry);
    }
    tokens.push_back(std::move(token));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return tokens;
}

std::optional<PaperSize> paper_of(const std::string& value) {
  struct Named {
    const char* name;
    PaperSize size;
  };
  static const Named named[] = {{"a0", {841, 1189}}, {"a1", {594, 841}}, {"a2", {420, 594}},
                                {"a3", {297, 420}},  {"a4", {210, 297}}, {"letter", {215.9, 279.4}}};
  // Folding the case also lets "210X297" split at the 'x' below.
  const std::string name = lower(value);
  if (name == "fit") return std::nullopt;
  for (const Named& n : named)
    if (name == n.name) return n.size;
  std::optional<double> w, h;
  if (!pair_of(name, 'x', w, h))
    throw UsageError("unknown paper '" + value + "' (fit, A4, A3, A2, A1, A0, letter or WxH in mm)");
  // The lower limit in the message is rounded up, from 1.0583 to 1.06, so that the figure shown is
  // itself accepted.
  for (double side : {*w, *h})
    if (side < min_paper_mm || side > max_paper_mm)
      throw UsageError("paper " + value + ": a side of " + format_mm(side) + " mm is beyond what a PDF page can be (" +
                       format_mm(std::ceil(min_paper_mm * 100) / 100) + " to " + format_mm(max_paper_mm) + " mm)");
  return PaperSize{*w, *h};
}

std::optional<double> scale_of(const std::string& value) {
  if (lower(value) == "fit") return std::nullopt;
  std::optional<double> a, b;
  // "1:50" gives 0.02 and "2:1" gives 2. "1:0" gives infinity and "0:0" NaN, both refused by the
  // next line.
  const double scale = pair_of(value, ':', a, b) ? *a / *b : 0;
  if (!(scale > 0) || !std::isfinite(scale)) throw UsageError("unknown scale '" + value + "' (1:N or fit)");
  return scale;
}

double margin_of(const std::string& value) {
  // Zero is allowed; the upper bound depends on the paper and is left to check_drawing_options.
  const std::optional<double> margin = number_of(value);
  if (!margin) throw UsageError("--margin needs millimetres, not '" + value + "'");
  return *margin;
}

int picture_size_of(const std::string& value) {
  int pixels = 0;
  // Five digits always fit an int. Text that is not parsed leaves 0, which the range test refuses.
  if (all_digits(value) && value.size() <= 5) std::from_chars(value.data(), value.data() + value.size(), pixels);
  if (pixels < 1 || pixels > max_picture_pixels)
    throw UsageError("--size needs a whole number of pixels from 1 to " + std::to_string(max_picture_pixels) +
                     ", not '" + value + "'");
  return pixels;
}

DxfVersion dxf_version_of(const std::string& value) {
  if (value == "12") return DxfVersion::kR12;
  if (value == "2000") return DxfVersion::kR2000;
  throw UsageError("unknown DXF version '" + value + "' (12 or 2000)");
}

void check_drawing_options(const DrawingOptions& options) {
  const PageOptions& page = options.page;
  if (!page.paper) {
    if (!page.scale) throw UsageError("--scale fit needs a paper to fit (--paper A4, ...), not --paper fit");
    if (page.orientation != Orientation::kBestFit)
      throw UsageError(std::string(page.orientation == Orientation::kPortrait ? "--portrait" : "--landscape") +
                       " needs a paper (--paper A4, ...): the fit page has the drawing's own shape");
  } else if (2 * page.margin_mm >= std::min(page.paper->width_mm, page.paper->height_mm)) {
    // On A4 a margin of 105 is refused, as twice that fills the 210 mm side, while 104 leaves 2
    // mm. The shorter side decides in either orientation.
    throw UsageError("--margin " + format_mm(page.margin_mm) + " leaves no room on a " +
                     format_mm(page.paper->width_mm) + " x " + format_mm(page.paper->height_mm) + " mm paper");
  }
}

}  // namespace mxd
