/*
 * Turns the text given for each drawing option into a typed value and reports text it cannot use
 * as a UsageError that quotes it. Lists are split at commas, then each entry goes through one
 * reader, and the numeric ones end in a range check against drawing_bounds. An empty paper or
 * scale list stands for "fit", and check_drawing_options relies on that. That last check compares
 * options with one another, so it has to run once they have all been stored.
 */
#include "drawing_option_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "command_line.h"
#include "convert/text/encoding.h"

namespace mxd {
namespace {

std::string lower(std::string_view text) {
  std::string s(text);
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal number ("10", "2.5", "1e3"), finite and not negative.
std::optional<double> number_of(std::string_view text) {
  // from_chars would accept a leading minus by itself, so signs are turned away here, "-0"
  // included.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping short of the end refuses trailing text such as "10mm"; isfinite refuses "inf" and
  // "nan", which from_chars reads as numbers.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The two numbers around `separator` ("210x297", "1:50").
bool pair_of(std::string_view text, char separator, std::optional<double>& a, std::optional<double>& b) {
  // Splits at the first separator. A second one stays in the right half and fails there, so
  // "1:2:3" is refused.
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return false;
  a = number_of(text.substr(0, at));
  b = number_of(text.substr(at + 1));
  return a && b;
}

// The value, when it lies within its row of drawing_bounds; `given` is the
// option as the user wrote it.
double bounded(Bounded what, double value, const std::string& given) {
  const OptionBounds& b = bounds_of(what);
  if (!within(b, value)) throw UsageError(given + " is outside " + bounds_text(b));
  return value;
}

std::string format_mm(double mm) {
  char text[32];
  // Without a precision, to_chars gives the shortest text that reads back as the same double, 210
  // as "210". It writes no terminating null, hence the explicit end.
  const auto end = std::to_chars(text, text + sizeof text, mm).ptr;
  return std::string(text, end);
}

// The entries of a list by commas, spaces around each ignored; `option`
// names it when an entry is empty.
std::vector<std::string_view> entries_of(const char* option, const std::string& list) {
  std::vector<std::string_view> entries;
  std::string_view rest = list;
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without a further comma the count is npos and substr takes the rest. An empty list, "A4,,A3"
    // and a trailing comma all end in the error below.
    const std::string_view entry = trimmed(rest.substr(0, comma));
    if (entry.empty()) throw UsageError(std::string(option) + " '" + list + "' has an empty entry");
    entries.push_back(entry);
    if (comma == std::string_view::npos) return entries;
    rest.remove_prefix(comma + 1);
  }
}

// Each entry read by `value_of`; none for "fit", which is refused inside a list.
template <class Value>
std::vector<Value> list_or_fit(const char* option, const std::string& list, Value (*value_of)(std::string_view)) {
  const std::vector<std::string_view> entries = entries_of(option, list);
  std::vector<Value> values;
  // Looks for "fit" before any entry is read, so "bogus,fit" is reported for its fit and not for
  // the unknown entry.
  for (std::string_view entry : entries) {
    if (lower(entry) != "fit") continue;
    if (entries.size() == 1) return values;
    throw UsageError(std::string(option) + " '" + list + "': fit is a value on its own, not one of a list");
  }
  for (std::string_view entry : entries) values.push_back(value_of(entry));
  return values;
}

Paper paper_of(std::string_view entry) {
  struct Named {
    const char* name;
    PaperSize size;
  };
  static const Named named[] = {{"A0", {841, 1189}}, {"A1", {594, 841}}, {"A2", {420, 594}},
                                {"A3", {297, 420}},  {"A4", {210, 297}}, {"letter", {215.9, 279.4}}};
  const std::string value(entry);
  const std::string name = lower(entry);
  // Case is ignored, and the result carries the table's spelling: "a4" becomes "A4". A custom size
  // keeps the text as typed.
  for (const Named& n : named)
    if (name == lower(n.name)) return {n.name, n.size};
  std::optional<double> w, h;
  if (!pair_of(name, 'x', w, h))
    throw UsageError("unknown paper '" + value + "' (fit, A4, A3, A2, A1, A0, letter or WxH in mm)");
  for (double side : {*w, *h}) bounded(Bounded::kPaperSide, side, "--paper " + value);
  // A page beyond 14400 points is in larger units, and its shorter side
  // must still be 3 of them.
  const double longer = std::max(*w, *h), shorter = std::min(*w, *h);
  // Works in points, then converts back to millimetres. A longer side of 20000 points needs units
  // of ceil(20000 / 14400) = 2 points, so the shorter side must be at least 3 * 2 = 6 points.
  const double least_shorter = min_page_units * std::ceil(longer * points_per_mm / max_page_units) / points_per_mm;
  // The minimum in the message is rounded up to hundredths of a millimetre, so that typing the
  // size it suggests is not refused again.
  if (shorter < least_shorter)
    throw UsageError("--paper " + value + " is too narrow for a PDF page " + format_mm(longer) + " mm long (at least " +
                     format_mm(std::ceil(least_shorter * 100) / 100) + " mm)");
  return {value, PaperSize{*w, *h}};
}

// The scale is the quotient of the two numbers: "1:50" gives 0.02 and "2:1" gives 2. A zero
// divisor is refused before the division.
double scale_of(std::string_view entry) {
  const std::string value(entry);
  std::optional<double> a, b;
  if (!pair_of(value, ':', a, b) || *b == 0) throw UsageError("unknown scale '" + value + "' (1:N or fit)");
  return bounded(Bounded::kScale, *a / *b, "--scale " + value);
}

}  // namespace

std::vector<LayerToken> layer_list_of(const std::string& list) {
  std::vector<LayerToken> tokens;
  for (const std::string_view entry : entries_of("--layers", list)) {
    LayerToken token;
    // An entry of digits alone is always taken as a layer number; anything else is kept as a name,
    // in the case typed.
    if (all_digits(entry)) {
      // Drops leading zeros, so "007" becomes "7". For "000" the search finds nothing, and the min
      // keeps the last digit, "0".
      const std::string_view digits = entry.substr(std::min(entry.find_first_not_of('0'), entry.size() - 1));
      // Starts out of range: more than three significant digits are never parsed, and the check
      // below then refuses them without any risk of overflow.
      int number = max_layer_number + 1;
      if (digits.size() <= 3) std::from_chars(digits.data(), digits.data() + digits.size(), number);
      if (number > max_layer_number)
        throw UsageError("--layers: layer number " + std::string(entry) + " is out of range (0-" +
                         std::to_string(max_layer_number) + ")");
      token.number = number;
    } else {
      token.name = std::string(entry);
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::vector<Paper> papers_of(const std::string& list) { return list_or_fit("--paper", list, paper_of); }

std::vector<double> scales_of(const std::string& list) { return list_or_fit("--scale", list, scale_of); }

std::string title_of(const std::string& value) { return utf8_from_file_name(value); }

double margin_of(const std::string& value) {
  const std::optional<double> margin = number_of(value);
  if (!margin) throw UsageError("--margin needs millimetres, not '" + value + "'");
  return bounded(Bounded::kMargin, *margin, "--margin " + value);
}

int picture_size_of(const std::string& value) {
  // Stricter than number_of: "1e3" and "2.5" are refused here.
  if (!all_digits(value)) throw UsageError("--size needs a whole number of pixels, not '" + value + "'");
  double pixels = HUGE_VAL;  // where there are too many digits for a double
  std::from_chars(value.data(), value.data() + value.size(), pixels);
  // The range check comes before the cast, since converting a double that does not fit an int is
  // undefined.
  return static_cast<int>(bounded(Bounded::kSize, pixels, "--size " + value));
}

DxfVersion dxf_version_of(const std::string& value) {
  if (value == "12") return DxfVersion::kR12;
  if (value == "2000") return DxfVersion::kR2000;
  throw UsageError("unknown DXF version '" + value + "' (12 or 2000)");
}

void check_drawing_options(const DrawingOptions& options) {
  const PageOptions& page = options.page;
  // No papers means the fit page. It takes its shape from the drawing, so a fit scale or a fixed
  // orientation has nothing to work against.
  if (page.papers.empty()) {
    if (page.scales.empty()) throw UsageError("--scale fit needs a paper to fit (--paper A4, ...), not --paper fit");
    if (page.orientation != Orientation::kBestFit)
      throw UsageError(std::string(page.orientation == Orientation::kPortrait ? "--portrait" : "--landscape") +
                       " needs a paper (--paper A4, ...): the fit page has the drawing's own shape");
  }
  // The margin is taken off both sides, so twice its width must be less than the shorter side: on
  // A4, 105 mm is refused and 104 mm leaves 2 mm. One paper that fails refuses the whole list.
  for (const Paper& paper : page.papers)
    if (2 * page.margin_mm >= std::min(paper.size.width_mm, paper.size.height_mm))
      throw UsageError("--margin " + format_mm(page.margin_mm) + " leaves no room on " + paper.name + " paper (" +
                       format_mm(paper.size.width_mm) + " x " + format_mm(paper.size.height_mm) + " mm)");
  if (page.title && !page.title_block) throw UsageError("--title needs --title-block, which shows it");
}

}  // namespace mxd
