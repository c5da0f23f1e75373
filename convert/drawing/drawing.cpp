/*
 * Turns a model into what the drawing formats draw: the drawable items, their layers and the
 * extent of what is shown. prepare_drawing() needs two passes, because whether a layer is visible
 * depends on all its items. Preparer::walk() drops what cannot be drawn and gathers each layer's
 * state under an ordinal; layers() then sorts the layers and numbers them, and show() swaps
 * ordinals for those numbers, marks what is visible and measures it. Later steps do arithmetic on
 * items without checking them, relying on walk() to have done so. The rest holds rules of style
 * and geometry, such as colours, dashes, arc sweeps and text frames.
 */
#include "convert/drawing/drawing.h"

#include <cstring>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

#include "convert/text/encoding.h"
#include "convert/text/numbers.h"
#include "support/ut_huge_pages.h"

namespace mxd {

bool operator<(const LayerKey& a, const LayerKey& b) {
  // Keys without a layer sort first, then come number and name. Drawing::layers is in this order,
  // and layer_visible() searches it by halves, so both must use the same comparison.
  return std::tie(a.present, a.number, a.name) < std::tie(b.present, b.number, b.name);
}
bool operator==(const LayerKey& a, const LayerKey& b) {
  return std::tie(a.present, a.number, a.name) == std::tie(b.present, b.number, b.name);
}

LayerKey layer_of(const Attributes& attributes) {
  // Items without the attribute share this one default key and so are treated as one layer.
  if (!attributes.has(Attributes::kLayer)) return {};
  return {true, attributes.layer_number, attributes.layer_name};
}

void Extent::add(const Point3& p) {
  if (empty) {
    // The first point sets both corners, since what they hold while the extent is empty must not
    // count.
    min = max = p;
    empty = false;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    min[i] = std::min(min[i], p[i]);
    max[i] = std::max(max[i], p[i]);
  }
}

// A layer that the drawing does not hold counts as visible. The layers must be sorted by key, as
// Preparer::layers() leaves them.
bool Drawing::layer_visible(const LayerKey& key) const {
  const auto it = std::lower_bound(layers.begin(), layers.end(), key,
                                   [](const Layer& l, const LayerKey& k) { return l.key < k; });
  return it == layers.end() || !(it->key == key) || it->visible;
}

std::string display_name(const Item& item) {
  return item.attributes.has(Attributes::kName) ? utf8_from_cp1252(item.attributes.name)
                                                : std::string("(unnamed)");
}

namespace {

// "warning: circle wx1: radius 0.0 is not positive, left out"
constexpr std::string_view left_out_head = "warning: ";
constexpr std::string_view left_out_tail = ", left out";

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// Reads back the line that Preparer::walk() writes: "warning: circle wx1: radius 0.0 is not
// positive, left out" gives the item "circle wx1" and the reason "radius not positive". Other
// lines give nullopt.
std::optional<LeftOutWarning> left_out_warning(std::string_view line) {
  if (line.substr(0, left_out_head.size()) != left_out_head || !ends_with(line, left_out_tail)) return std::nullopt;
  // The subtraction cannot go below zero: the tail starts with a comma and the head has none, so
  // the two cannot overlap in a line that passed both tests.
  line = line.substr(left_out_head.size(), line.size() - left_out_head.size() - left_out_tail.size());
  // An item's name may hold ": ", its problem never does.
  const std::size_t colon = line.rfind(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  // The number is dropped from the reason, so that items with the same kind of problem can be
  // grouped. The patterns below repeat the wording of NumberCheck, curve_problem() and
  // text_problem(); a change of words there must be made here too.
  const std::string_view problem = line.substr(colon + 2);
  std::string_view reason;
  if (ends_with(problem, " is NaN") || ends_with(problem, " is Infinity") || ends_with(problem, " is -Infinity"))
    reason = "a number that is not finite";
  else if (ends_with(problem, " is out of range"))
    reason = "a number out of range";
  else if (problem.substr(0, 7) == "radius " && ends_with(problem, " is not positive"))
    reason = "radius not positive";
  else if (problem.substr(0, 7) == "height " && ends_with(problem, " is not positive"))
    reason = "height not positive";
  else if (problem.substr(0, 5) == "only ")
    reason = "fewer than two points";
  else
    return std::nullopt;
  return LeftOutWarning{line.substr(0, colon), reason};
}

namespace {

// Not for compounds, and a curve must have its geometry: walk() makes sure of both before it asks.
const char* kind_name(const Item& item) {
  if (item.kind == Item::Kind::kText) return "text";
  switch (item.curve()->type) {
    case Curve::Type::kLine: return "line";
    case Curve::Type::kCircle: return "circle";
    case Curve::Type::kArc: return "arc";
    case Curve::Type::kPolyline: return "polyline";
  }
  return "curve";
}

// Collects the first unusable number of an item, named as in the JSON model.
// Names are put together only for a number that is unusable: the check runs
// on every coordinate of every item.
class NumberCheck {
 public:
  // The test for a finite number is needed besides the limit, because angle() passes an infinite
  // limit, which infinity itself would meet.
  static bool usable(double v, double limit = coordinate_limit) { return std::isfinite(v) && std::fabs(v) <= limit; }
  static bool usable(const Point3& p) { return usable(p[0]) && usable(p[1]) && usable(p[2]); }

  // The first problem found stays and later ones are ignored, so the order of the calls decides
  // which is reported. The name "centre" with the suffix " x" and a NaN gives "centre x is NaN".
  void value(std::string_view name, double v, double limit = coordinate_limit, std::string_view suffix = {}) {
    if (!problem_.empty() || usable(v, limit)) return;
    problem_.assign(name).append(suffix);
    if (!std::isfinite(v))
      problem_ += " is " + format_real(v);
    else
      problem_ += " " + format_real(v) + " is out of range";
  }
  // An angle may be of any size as long as it is finite.
  void angle(std::string_view name, double v) { value(name, v, std::numeric_limits<double>::infinity()); }
  void point(std::string_view name, const Point3& p) {
    static const char* const axis[] = {" x", " y", " z"};
    for (int i = 0; i < 3; ++i) value(name, p[i], coordinate_limit, axis[i]);
  }
  const std::string& problem() const { return problem_; }

 private:
  std::string problem_;
};

// The numbers are checked before the shape, so a radius that is NaN is reported as such and not as
// one that is not positive.
std::string curve_problem(const Curve& c, NumberCheck& check) {
  switch (c.type) {
    case Curve::Type::kLine:
      check.point("start", c.start);
      check.point("end", c.end);
      break;
    case Curve::Type::kCircle:
    case Curve::Type::kArc:
      check.point("centre", c.centre);
      check.value("radius", c.radius);
      if (c.type == Curve::Type::kArc) {
        check.angle("start_angle", c.start_angle);
        check.angle("end_angle", c.end_angle);
      }
      break;
    case Curve::Type::kPolyline:
      // Each point is tested first, so that its name is put together only for a bad one. Points
      // are numbered from 1, while the font segments in problem_of() are numbered from 0.
      for (std::size_t i = 0; i < c.points.size(); ++i)
        if (!NumberCheck::usable(c.points[i])) check.point("point " + std::to_string(i + 1), c.points[i]);
      break;
  }
  if (!check.problem().empty()) return check.problem();
  if ((c.type == Curve::Type::kCircle || c.type == Curve::Type::kArc) && !(c.radius > 0))
    return "radius " + format_real(c.radius) + " is not positive";
  if (c.type == Curve::Type::kPolyline && c.points.size() < 2)
    return "only " + std::to_string(c.points.size()) + (c.points.size() == 1 ? " point" : " points");
  return {};
}

std::string text_problem(const Text& t, NumberCheck& check) {
  check.value("height", t.height);
  check.value("width", t.width);
  check.point("origin", t.origin);
  check.point("x_axis", t.x_axis);
  check.point("y_axis", t.y_axis);
  if (!check.problem().empty()) return check.problem();
  if (!(t.height > 0)) return "height " + format_real(t.height) + " is not positive";
  return {};
}

// Why a curve or text with geometry cannot be drawn; empty when it can.
std::string problem_of(const Item& item) {
  // Must find a problem whenever DrawableCheck::drawable() says no, or the warning would end
  // without a reason. A new condition belongs in both.
  NumberCheck check;
  const Attributes& a = item.attributes;
  if (a.has(Attributes::kLineWidth)) check.value("line_width", a.line_width);
  if (a.has(Attributes::kCurveFont) && a.curve_font) {
    const std::vector<double>& s = a.curve_font->segments;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (!NumberCheck::usable(s[i])) check.value("segment " + std::to_string(i), s[i]);
  }
  return item.kind == Item::Kind::kText ? text_problem(*item.text(), check)
                                        : curve_problem(*item.curve(), check);
}

// The same verdict as problem_of, without a word of text, for the items that
// are drawn, which are nearly all: every number in range, the font's
// segments checked once per font.
class DrawableCheck {
 public:
  bool drawable(const Item& item) {
    const Attributes& a = item.attributes;
    if (a.has(Attributes::kLineWidth) && !usable(a.line_width)) return false;
    // Remembers the last font that passed, by its address, so a run of items with one font checks
    // it once. This needs the fonts to stay in place and unchanged during the walk. A font that
    // fails is not remembered and is checked again for each item.
    if (a.has(Attributes::kCurveFont) && a.curve_font && a.curve_font.get() != checked_font_) {
      for (double s : a.curve_font->segments)
        if (!usable(s)) return false;
      checked_font_ = a.curve_font.get();
    }
    if (item.kind == Item::Kind::kText) {
      const Text& t = *item.text();
      return usable(t.height) && usable(t.width) && usable(t.origin) && usable(t.x_axis) && usable(t.y_axis) &&
             t.height > 0;
    }
    const Curve& c = *item.curve();
    switch (c.type) {
      case Curve::Type::kLine: return usable(c.start) && usable(c.end);
      case Curve::Type::kCircle: return usable(c.centre) && usable(c.radius) && c.radius > 0;
      case Curve::Type::kArc:
        // The angles need only be finite, as in NumberCheck::angle(); the coordinate limit does
        // not apply to them.
        return usable(c.centre) && usable(c.radius) && std::isfinite(c.start_angle) && std::isfinite(c.end_angle) &&
               c.radius > 0;
      case Curve::Type::kPolyline:
        for (const Point3& p : c.points)
          if (!usable(p)) return false;
        return c.points.size() >= 2;
    }
    return true;
  }

 private:
  // Not finite fails the comparison too.
  static bool usable(double v) { return std::fabs(v) <= coordinate_limit; }
  static bool usable(const Point3& p) { return usable(p[0]) && usable(p[1]) && usable(p[2]); }
  const CurveFont* checked_font_ = nullptr;
};

Point3 on_circle(const Curve& c, double angle) {
  return {c.centre[0] + c.radius * std::cos(angle), c.centre[1] + c.radius * std::sin(angle),
          c.centre[2]};
}

constexpr double quarter_turn = two_pi / 4;

// The cosines and sines of the quarter turns that arcs mostly pass, worked
// out once by the same calls as on_circle's, so that the points are the same.
struct QuarterTurns {
  // 25 entries, from two full turns below zero to four above it; the entry for k is at k - first,
  // so no turn at all is at index 8.
  static constexpr int first = -8, last = 16;
  std::array<std::array<double, 2>, last - first + 1> cos_sin;
  QuarterTurns() {
    for (int k = first; k <= last; ++k) {
      const double angle = static_cast<double>(k) * quarter_turn;
      cos_sin[static_cast<std::size_t>(k - first)] = {std::cos(angle), std::sin(angle)};
    }
  }
};

// on_circle at k quarter turns.
Point3 quadrant_point(const Curve& c, double k) {
  static const QuarterTurns turns;
  // k is a whole number held in a double. Written as a negated test, this also sends NaN to
  // on_circle(), and it keeps the cast to int below within range.
  if (!(k >= QuarterTurns::first && k <= QuarterTurns::last)) return on_circle(c, k * quarter_turn);
  const auto& cs = turns.cos_sin[static_cast<std::size_t>(static_cast<int>(k) - QuarterTurns::first)];
  return {c.centre[0] + c.radius * cs[0], c.centre[1] + c.radius * cs[1], c.centre[2]};
}

// An extent without a branch per point: it starts empty the other way round.
struct Bounds {
  // Starting at plus and minus infinity, the first point replaces both corners without a special
  // case.
  Point3 min{inf, inf, inf};
  Point3 max{-inf, -inf, -inf};
  void add(const Point3& p) {
    for (int i = 0; i < 3; ++i) {
      min[i] = std::min(min[i], p[i]);
      max[i] = std::max(max[i], p[i]);
    }
  }
  Extent extent() const {
    Extent e;
    // One axis is enough to tell whether a point was added, because add() sets all three together.
    if (min[0] <= max[0]) {
      e.empty = false;
      e.min = min;
      e.max = max;
    }
    return e;
  }
  static constexpr double inf = std::numeric_limits<double>::infinity();
};

void add_curve(Bounds& extent, const Curve& c) {
  switch (c.type) {
    case Curve::Type::kLine:
      extent.add(c.start);
      extent.add(c.end);
      break;
    case Curve::Type::kPolyline:
      for (const Point3& p : c.points) extent.add(p);
      break;
    case Curve::Type::kCircle:
    case Curve::Type::kArc: {
      const double sweep = c.type == Curve::Type::kCircle ? two_pi : arc_sweep(c);
      // A full circle needs no sines: its box is the centre plus and minus the radius, exactly.
      if (sweep >= two_pi) {
        extent.add({c.centre[0] - c.radius, c.centre[1] - c.radius, c.centre[2]});
        extent.add({c.centre[0] + c.radius, c.centre[1] + c.radius, c.centre[2]});
        break;
      }
      // The ends alone are not enough, as an arc can bulge beyond both.
      extent.add(on_circle(c, c.start_angle));
      extent.add(on_circle(c, c.start_angle + sweep));
      // The quadrant points that the arc passes. An int counts them: far
      // from zero, adding 1 to a double can leave it as it was.
      const double first = std::ceil(c.start_angle / quarter_turn);
      // An arc from 45 degrees with a sweep of 180 has first = 1: the points at 90 and 180 degrees
      // are added, and 270 is past its end at 225. A sweep below a full turn meets at most four
      // quadrant points, so five rounds suffice, and the fixed count ends the loop even where
      // adding i changes nothing.
      for (int i = 0; i < 5 && (first + i) * quarter_turn <= c.start_angle + sweep; ++i)
        extent.add(quadrant_point(c, first + i));
      break;
    }
  }
}

// Texts are measured roughly: the given width, or 0.6 em per character,
// along the baseline; from a quarter em below it (the descenders) to the
// height of the capitals above it.
void add_text(Bounds& extent, const Text& t) {
  const TextFrame f = text_frame(t);
  const double em = t.height / cap_height_per_em;
  const double length = t.width > 0 ? t.width : 0.6 * em * static_cast<double>(t.string.size());
  // All four corners are added, because in a turned or mirrored text any of them can be the
  // outermost.
  for (double along : {0.0, length})
    for (double up : {-0.25 * em, t.height})
      extent.add({t.origin[0] + along * f.ux + up * f.vx, t.origin[1] + along * f.uy + up * f.vy,
                  t.origin[2]});
}

// Layer names as the model holds them (Windows-1252) and as the user typed
// them (UTF-8) meet in Windows-1252, folded to lower case.
unsigned char folded(unsigned char b) {
  // In these ranges the small letter is 32 above the capital, so 0xC4 becomes 0xE4. 0xD7 is the
  // multiplication sign, which sits among the capitals but has no lower case.
  if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) return static_cast<unsigned char>(b + 32);
  // The capitals whose small letters are not 32 above them.
  switch (b) {
    case 0x8A: return 0x9A;  // S caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z caron
    case 0x9F: return 0xFF;  // Y diaeresis
    default: return b;
  }
}

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Both sides of a comparison must go through this: " Walls " and "WALLS" both become "walls",
// while spaces inside a name stay and count.
std::string folded_name(std::string_view cp1252_name) {
  std::string name(trimmed(cp1252_name));
  for (char& c : name) c = static_cast<char>(folded(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

LayerTokens::LayerTokens(const std::vector<LayerToken>& tokens) : tokens_(tokens) {
  for (const LayerToken& t : tokens) {
    // names_ runs parallel to tokens_. An entry given by number has no name here, nor has one
    // whose name does not exist in Windows-1252, and such a name matches no layer.
    const std::optional<std::string> name = t.number ? std::nullopt : cp1252_from_utf8(t.name);
    names_.push_back(name ? std::optional<std::string>(folded_name(*name)) : std::nullopt);
  }
}

// folded_key_name must be folded_name(key.name); the caller passes it in so that it is worked out
// once for many entries. An entry with a number compares the number alone, whatever the layer is
// called.
bool LayerTokens::matches(std::size_t entry, const LayerKey& key, const std::string& folded_key_name) const {
  if (!key.present) return false;
  const LayerToken& t = tokens_[entry];
  return t.number ? *t.number == key.number : names_[entry] && *names_[entry] == folded_key_name;
}

// When several entries match, the earliest in the list wins.
std::optional<std::size_t> LayerTokens::first_match(const LayerKey& key) const {
  if (!key.present) return std::nullopt;
  const std::string name = folded_name(key.name);
  for (std::size_t i = 0; i < tokens_.size(); ++i)
    if (matches(i, key, name)) return i;
  return std::nullopt;
}

// Gives the positions of the entries that match no key, in rising order. The names are folded once
// per key beforehand, instead of once per pair in the loops.
std::vector<std::size_t> LayerTokens::unmatched(const std::vector<LayerKey>& keys) const {
  std::vector<std::string> names;
  for (const LayerKey& k : keys) names.push_back(folded_name(k.name));
  std::vector<std::size_t> none;
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    bool found = false;
    for (std::size_t k = 0; k < keys.size() && !found; ++k) found = matches(i, keys[k], names[k]);
    if (!found) none.push_back(i);
  }
  return none;
}

namespace {

class LayerMatcher {
 public:
  explicit LayerMatcher(const LayerChoice& choice) : choice_(choice), tokens_(choice.listed) {}

  // Without a list each layer counts as listed, the items without a layer included; with one,
  // those items are never listed, because no entry matches a key that is not present.
  bool listed(const LayerKey& key) const { return !choice_.only_listed || tokens_.first_match(key).has_value(); }

  // Names the entries that match none of `keys`.
  void warn_unmatched(const std::vector<LayerKey>& keys, std::ostream& warnings) const {
    // The positions are those of choice_.listed, from which tokens_ was built.
    for (std::size_t i : tokens_.unmatched(keys)) {
      const LayerToken& t = choice_.listed[i];
      if (t.number)
        warnings << "warning: no layer " << *t.number << " in the drawing\n";
      else
        warnings << "warning: no layer named '" << t.name << "' in the drawing\n";
    }
  }

 private:
  const LayerChoice& choice_;
  LayerTokens tokens_;
};

struct LayerState {
  // Seen on and seen off are kept apart, because the items of one layer may disagree; visible()
  // settles it once all have been seen.
  bool seen_visible = false;
  bool seen_hidden = false;
  bool used = false;    // a drawn item is on it
  bool failed = false;  // a failed item is on it
  bool failed_visible = false;  // what its failed items say
  bool failed_hidden = false;
  bool listed = true;   // by the layer choice
  // Set for the layer of a compound that is kept only for its listed members.
  bool asked = false;   // drawn even when it is off
  std::uint32_t ordinal = 0;  // in the order first seen
  std::uint32_t index = 0;    // in the drawing's layers, once they are known
};

// Gathers the layers while it picks the items. A layer's place in the sorted list is not known
// until the last item has been seen, so items carry an ordinal meanwhile. walk() comes first, then
// layers(), and index_of() gives a true index only after that.
class Preparer {
 public:
  Preparer(const LayerChoice& choice, std::ostream& warnings)
      : choice_(choice), matcher_(choice), warnings_(warnings) {}

  // Each drawn item's layer is its layer's ordinal until show() sets the index.
  // The failed items are listed on the way.
  std::vector<DrawnItem> walk(ItemRange items, std::vector<FailedEntry>& failed, const Item* compound = nullptr) {
    std::vector<DrawnItem> drawn;
    ut_reserve_on_huge_pages(drawn, items.size());
    for (const Item& item : items) {
      // Failed items count too: a listed layer that holds only them exists.
      LayerState& layer = state_of(item.attributes);
      if (item.status != 0) {
        fail(layer, item.attributes);
        failed.push_back({&item, compound});
        // The members are searched for failures of their own but are not drawn, so the compound's
        // layer is not marked as used.
        list_failed(item.members(), &item, failed);
        continue;
      }
      if (item.kind == Item::Kind::kCompound) {
        // The members come before the decision on the compound, which may depend on whether any of
        // them is kept.
        std::vector<DrawnItem> members = walk(item.members(), failed, &item);
        if (!layer.listed) {
          if (members.empty()) continue;
          // With layer 5 chosen, a compound on layer 2 that has a member on 5 is kept with that
          // member. Layer 2 must then be drawn even if it is off, or show() would hide the member
          // along with its compound.
          layer.asked = true;
        }
        // A compound on a listed layer is kept even when no member is left in it, so its layer
        // still appears in the drawing.
        use(layer, item.attributes);
        drawn.push_back({&item, std::move(members), true, layer.ordinal});
        continue;
      }
      if (!layer.listed) continue;
      // An item without geometry is left out without a warning. This has to come before
      // drawable(), which uses the geometry unasked.
      if (item.kind == Item::Kind::kCurve ? !item.curve() : !item.text()) continue;
      // The quick check runs for each item here; the slower problem_of() runs only to word the
      // warning.
      if (!check_.drawable(item)) {
        warnings_ << left_out_head << kind_name(item) << ' ' << display_name(item) << ": " << problem_of(item)
                  << left_out_tail << '\n';
        continue;
      }
      use(layer, item.attributes);
      drawn.push_back({&item, {}, true, layer.ordinal});
    }
    if (drawn.capacity() > 2 * drawn.size()) drawn.shrink_to_fit();  // most were left out
    return drawn;
  }

  // The map is ordered by LayerKey, so the list comes out sorted as Drawing::layer_visible() needs
  // it. Layers on which nothing is drawn are skipped and get no index.
  std::vector<Layer> layers() {
    std::vector<Layer> layers;
    for (auto& [key, s] : layers_) {
      if (!s.used) continue;
      s.index = static_cast<std::uint32_t>(layers.size());
      layers.push_back({key, visible(s, s.seen_visible, s.seen_hidden)});
    }
    return layers;
  }

  // Uses what the failed items say of visibility, since no drawn item has said anything on these
  // layers. Layers outside the choice are left out.
  std::vector<Layer> failed_only_layers() const {
    std::vector<Layer> layers;
    for (const auto& [key, s] : layers_)
      if (!s.used && s.failed && s.listed) layers.push_back({key, visible(s, s.failed_visible, s.failed_hidden)});
    return layers;
  }

  std::uint32_t index_of(std::uint32_t ordinal) const { return by_ordinal_[ordinal]->index; }

  void warn_unmatched() const {
    if (!choice_.only_listed) return;
    std::vector<LayerKey> keys;
    // Takes in each layer that was met, even one whose items were all left out, so that an
    // existing layer is not reported as missing.
    for (const auto& entry : layers_) keys.push_back(entry.first);
    matcher_.warn_unmatched(keys, warnings_);
  }

 private:
  // A file's layers have the numbers 0 to 255 and their items share the
  // layer's name: a layer seen before is found by its number and the name's
  // address, without a look-up.
  LayerState& state_of(const Attributes& a) {
    const bool present = a.has(Attributes::kLayer);
    if (!present) {
      // The pointers kept here, in by_number_ and in by_ordinal_ stay valid as layers are added,
      // because a std::map does not move its elements.
      if (no_layer_ == nullptr) no_layer_ = &look_up(a);
      return *no_layer_;
    }
    const char* name = a.layer_name.data();
    // A negative number becomes a very large one, so the single comparison below sends it to the
    // look-up as well.
    const auto number = static_cast<unsigned>(a.layer_number);
    if (number >= by_number_.size()) return look_up(a);
    ByNumber& known = by_number_[number];
    // An equal address has to mean an equal name, so the names must stay in place during the walk.
    // The same name at another address costs only a look-up, which finds the same state. Each
    // number remembers just its latest name.
    if (known.state == nullptr || known.name != name) known = {name, &look_up(a)};
    return *known.state;
  }

  LayerState& look_up(const Attributes& a) {
    auto [at, added] = layers_.try_emplace(layer_of(a));
    // The layer choice is matched once per layer here, rather than once per item.
    if (added) {
      at->second.listed = matcher_.listed(at->first);
      at->second.ordinal = static_cast<std::uint32_t>(by_ordinal_.size());
      by_ordinal_.push_back(&at->second);
    }
    return at->second;
  }

  // Being asked for wins over what the items say. Otherwise one visible item is enough: a layer
  // with one item on and one off is shown, one with only hidden items is not, and one whose items
  // say nothing is.
  bool visible(const LayerState& s, bool seen_visible, bool seen_hidden) const {
    const bool asked = s.asked || choice_.all_layers || (choice_.only_listed && s.listed);
    return asked || seen_visible || !seen_hidden;
  }

  // The members of a failed compound are not drawn, but may have failed too.
  void list_failed(ItemRange items, const Item* compound, std::vector<FailedEntry>& failed) {
    for (const Item& item : items) {
      if (item.status != 0) {
        fail(state_of(item.attributes), item.attributes);
        failed.push_back({&item, compound});
      }
      // Goes on below members that did not fail too, as a failure can lie deeper; each entry names
      // the compound directly around it.
      list_failed(item.members(), &item, failed);
    }
  }

  static void fail(LayerState& s, const Attributes& a) {
    s.failed = true;
    // An item without the attribute says nothing either way, so neither flag is set.
    if (a.has(Attributes::kVisible)) (a.visible ? s.failed_visible : s.failed_hidden) = true;
  }

  static void use(LayerState& s, const Attributes& a) {
    s.used = true;
    if (a.has(Attributes::kVisible)) (a.visible ? s.seen_visible : s.seen_hidden) = true;
  }

  const LayerChoice& choice_;
  LayerMatcher matcher_;
  std::ostream& warnings_;
  std::map<LayerKey, LayerState> layers_;
  std::vector<LayerState*> by_ordinal_;
  DrawableCheck check_;
  struct ByNumber {
    const char* name = nullptr;  // the address of the layer name's text
    LayerState* state = nullptr;
  };
  std::array<ByNumber, 256> by_number_{};
  LayerState* no_layer_ = nullptr;
};

// Turns each item's layer ordinal into its index, marks what is shown and
// measures it: an item is shown when its layer and the layers of the
// compounds around it are visible.
void show(std::vector<DrawnItem>& items, bool around_shown, const Drawing& drawing, const Preparer& preparer,
          bool all_visible, Bounds& extent) {
  for (DrawnItem& d : items) {
    const Item& item = *d.item;
    // Replaces the ordinal in the same field, so this must run exactly once over the items; a
    // second run would take an index for an ordinal.
    d.layer = preparer.index_of(d.layer);
    // When each layer is visible the look into the layer list is skipped.
    d.shown = around_shown && (all_visible || drawing.layers[d.layer].visible);
    if (item.kind == Item::Kind::kCompound) {
      // The compound's own state is passed down, so a hidden compound hides its members even on
      // visible layers. It adds nothing to the extent itself.
      show(d.members, d.shown, drawing, preparer, all_visible, extent);
    } else if (d.shown) {
      if (item.kind == Item::Kind::kText)
        add_text(extent, *item.text());
      else
        add_curve(extent, *item.curve());
    }
  }
}

}  // namespace

namespace {
// Unlike show(), this measures the item and its members whatever their layer or status.
void add_item(Bounds& extent, const Item& item) {
  if (item.text() != nullptr) add_text(extent, *item.text());
  if (item.curve() != nullptr) add_curve(extent, *item.curve());
  for (const Item& member : item.members()) add_item(extent, member);
}
}  // namespace

Extent item_extent(const Item& item) {
  Bounds extent;
  add_item(extent, item);
  return extent.extent();
}

std::size_t StrokeKeyHash::operator()(const StrokeKey& k) const {
  // Font and colour are hashed by address and not by content, so equal keys are found without
  // reading any text.
  std::uint64_t h = k.width_bits * 0x9E3779B97F4A7C15ull;
  h ^= reinterpret_cast<std::uintptr_t>(k.font) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  h ^= reinterpret_cast<std::uintptr_t>(k.colour) + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

StrokeKey stroke_key(const Attributes& a) {
  // The width after the default is applied, so an item without a width and one that states the
  // default width get the same key.
  const double width = line_width_of(a);
  StrokeKey key{svg_colour(a).data(), 0, a.has(Attributes::kCurveFont) ? a.curve_font.get() : nullptr};
  // Copies the bits of the double, so that the key can be hashed as a whole number.
  std::memcpy(&key.width_bits, &width, sizeof width);
  return key;
}

Drawing prepare_drawing(const Model& model, std::ostream& warnings) {
  return prepare_drawing(model, LayerChoice{}, warnings);
}

Drawing prepare_drawing(const Model& model, const LayerChoice& choice, std::ostream& warnings) {
  Preparer preparer(choice, warnings);
  Drawing drawing;
  // The order of these steps is fixed: walk() fills the layer states, layers() numbers them, and
  // show() below needs both.
  drawing.items = preparer.walk(model.items, drawing.failed);
  drawing.layers = preparer.layers();
  drawing.failed_only_layers = preparer.failed_only_layers();
  // Before the throw below, so that the user also learns which entries of the choice matched
  // nothing.
  preparer.warn_unmatched();
  // A page without a line on it would look like a drawing with nothing in it.
  if (choice.only_listed && drawing.items.empty()) throw PageError("no item is on the chosen layers");
  bool all_visible = true;
  for (const Layer& l : drawing.layers) all_visible = all_visible && l.visible;
  Bounds extent;
  // Comes after the layers are complete, because it reads their visibility by index.
  show(drawing.items, true, drawing, preparer, all_visible, extent);
  drawing.extent = extent.extent();
  return drawing;
}

namespace {

struct PaletteEntry {
  std::string_view svg;
  int aci;
};
// The position in the table is the item's colour number, so the order must not change; each row
// gives one colour for SVG and its counterpart for DXF.
constexpr std::array<PaletteEntry, 8> palette = {{{"#000000", 7},
                                                  {"#FF0000", 1},
                                                  {"#E6C800", 2},
                                                  {"#00B000", 3},
                                                  {"#00B0B0", 4},
                                                  {"#0000FF", 5},
                                                  {"#D000D0", 6},
                                                  {"#B0B0B0", 9}}};

const PaletteEntry* palette_entry(const Attributes& a) {
  if (!a.has(Attributes::kColour) || !a.colour) return nullptr;
  // A negative colour becomes a very large number and fails the range test, like one past the end
  // of the table.
  const unsigned n = static_cast<unsigned>(*a.colour);
  return n < palette.size() ? &palette[n] : nullptr;
}

}  // namespace

std::string_view svg_colour(const Attributes& a) {
  const PaletteEntry* e = palette_entry(a);
  return e ? e->svg : "#000000";
}

int aci_colour(const Attributes& a) {
  const PaletteEntry* e = palette_entry(a);
  // A colour that is missing or unknown is left to the layer here, while svg_colour() falls back
  // to black.
  return e ? e->aci : aci_bylayer;
}

// Gives lengths in turn drawn and blank, starting with a drawn one. Signs are dropped, so segments
// of 2 and -1 give 2 and 1. A font without segments is judged by its exact name in lower case; one
// that is not known gives an empty pattern.
std::vector<double> dash_pattern(const Attributes& a) {
  if (!a.has(Attributes::kCurveFont) || !a.curve_font) return {};
  std::vector<double> pattern;
  for (double s : a.curve_font->segments) pattern.push_back(std::fabs(s));
  if (pattern.empty()) {
    const std::string& name = a.curve_font->name;
    if (name == "dashed")
      pattern = {2.0, 1.0};
    else if (name == "dotted")
      pattern = {0.0, 1.0};
    else if (name == "onepointchain")
      pattern = {2.0, 1.0, 0.0, 1.0};
    else if (name == "twopointchain")
      pattern = {2.0, 1.0, 0.0, 1.0, 0.0, 1.0};
  }
  if (pattern.size() % 2 != 0) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
  double total = 0;
  for (double s : pattern) total += s;
  // A pattern of nothing but zeros would never advance along the line, so it is given up as empty.
  if (!(total > 0)) pattern.clear();
  return pattern;
}

void give_dots_length(std::vector<double>& pattern, double width) {
  // Steps over the blanks at the odd positions: in 2, 1, 0, 1 only the third number changes, while
  // a blank of zero length stays zero.
  for (std::size_t i = 0; i < pattern.size(); i += 2)
    if (pattern[i] == 0) pattern[i] = width * dot_dash_per_width;
}

bool bold_font(std::string_view font_name) {
  constexpr std::string_view bold = "bold";
  // std::search passes the font's character first, so only that one needs folding; "SansBold"
  // matches. Only the letters A to Z are folded.
  const auto same = [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; };
  return std::search(font_name.begin(), font_name.end(), bold.begin(), bold.end(), same) != font_name.end();
}

// A width of zero or below counts as none given.
double line_width_of(const Attributes& a) {
  return a.has(Attributes::kLineWidth) && a.line_width > 0 ? a.line_width : default_line_width;
}

// The result is above zero and at most a full turn. From 350 to 10 degrees the difference is -340,
// which becomes 20. Equal angles give a full circle, not an empty arc.
double arc_sweep(const Curve& arc) {
  double sweep = arc.end_angle - arc.start_angle;
  if (sweep >= two_pi) return two_pi;
  if (sweep <= 0) sweep = std::fmod(sweep, two_pi) + two_pi;  // fmod gives (-2*pi, 0]
  return std::min(sweep, two_pi);
}

TextFrame text_frame(const Text& text) {
  TextFrame f;
  // The axes are measured in the plane only. When the x axis has no length there, the frame keeps
  // its default direction.
  const double xl = std::hypot(text.x_axis[0], text.x_axis[1]);
  if (xl > 0) {
    f.ux = text.x_axis[0] / xl;
    f.uy = text.x_axis[1] / xl;
  }
  // The up direction starts as the baseline turned a quarter to the left, and stays so unless the
  // text gives a usable y axis.
  f.vx = -f.uy;
  f.vy = f.ux;
  const double yl = std::hypot(text.y_axis[0], text.y_axis[1]);
  if (yl > 0) {
    const double vx = text.y_axis[0] / yl;
    const double vy = text.y_axis[1] / yl;
    // For two unit vectors this is the sine of the angle between them. Near zero the axes are
    // parallel and would flatten the text to a line, so the upright direction is kept. For x = (1,
    // 0) and y = (0, -1) it is -1, and the text is mirrored.
    const double cross = f.ux * vy - f.uy * vx;
    if (std::fabs(cross) > 1e-9) {
      f.vx = vx;
      f.vy = vy;
      f.mirrored = cross < 0;
    }
  }
  f.angle = std::atan2(f.uy, f.ux);
  return f;
}

// A rough measure of how much there is to write for an item: a text of 200 bytes weighs 1 + 3 = 4,
// a polyline of 100 points 1 + 25 = 26, and a compound 1 plus the weights of its members.
std::size_t output_weight(const DrawnItem& d) {
  std::size_t weight = 1;
  const Item& item = *d.item;
  if (item.kind == Item::Kind::kText) weight += item.text()->string.size() / 64;
  if (item.kind == Item::Kind::kCurve && item.curve()->type == Curve::Type::kPolyline)
    weight += item.curve()->points.size() / 4;
  for (const DrawnItem& member : d.members) weight += output_weight(member);
  return weight;
}

}  // namespace mxd
