// What the drawing writers (SVG, PDF, PNG, DXF, HTML) share: which items are
// drawn, the layers they use and which of those are shown, the extent of the
// drawing, and how attributes become drawing styles. Every writer goes
// through here, so they leave out the same items with the same warnings and
// draw the same geometry.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/drawing/drawing_options.h"
#include "convert/model/model.h"

namespace mxd {

// The reason lies in the drawing: the layer choice leaves nothing to draw,
// at the scale asked it does not fit the paper, or its page would be larger
// than a PDF page can be. Thrown before
// anything is written, and never for a failed write, so that the drawing's
// other formats can still be written.
class PageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};


// A layer as the model knows it. Items without a layer attribute share the
// layer that is not present (DXF layer "0").
struct LayerKey {
  bool present = false;
  int number = 0;
  SharedText name;  // Windows-1252, shared with the model
};
bool operator<(const LayerKey& a, const LayerKey& b);
bool operator==(const LayerKey& a, const LayerKey& b);
LayerKey layer_of(const Attributes& attributes);

// The entries of a layer list (--layers, a layer map) against the layers
// of a model: a number matches the layer of that number, a name any layer
// of that name, Windows-1252 letters compared without regard to case and
// spaces around it ignored. The entries must outlive it.
class LayerTokens {
 public:
  explicit LayerTokens(const std::vector<LayerToken>& tokens);
  // The first entry that matches the layer; none for the layer that is not present.
  std::optional<std::size_t> first_match(const LayerKey& key) const;
  // The entries that match none of `keys`, in order.
  std::vector<std::size_t> unmatched(const std::vector<LayerKey>& keys) const;

 private:
  bool matches(std::size_t entry, const LayerKey& key, const std::string& folded_key_name) const;
  const std::vector<LayerToken>& tokens_;
  std::vector<std::optional<std::string>> names_;  // folded Windows-1252; none when it cannot be one
};

struct Layer {
  LayerKey key;
  // Off only when some drawn item on it says "not visible" and none says
  // "visible" (items read from one file always agree), unless the layer
  // choice asks for it: a listed layer, or every layer with all_layers.
  // Pictures leave an off layer out, SVG hides it, DXF freezes it.
  bool visible = true;
};

// A drawn item. A compound keeps the members that are drawn, in order.
struct DrawnItem {
  const Item* item = nullptr;
  std::vector<DrawnItem> members;
  // Its layer and the layers of the compounds around it are all visible.
  bool shown = true;
  // Its own layer in Drawing::layers, so that a writer need not look it up.
  std::uint32_t layer = 0;
};

struct Extent {
  bool empty = true;
  Point3 min{};
  Point3 max{};
  void add(const Point3& p);
};

// Points into the model it was prepared from, which must outlive it.
// A failed item and the compound that holds it, if any.
struct FailedEntry {
  const Item* item = nullptr;
  const Item* compound = nullptr;
};

struct Drawing {
  std::vector<DrawnItem> items;  // top level, in model order
  std::vector<FailedEntry> failed;  // every failed item, members too, in model order
  std::vector<Layer> layers;     // every layer a drawn item uses, members too, sorted by key
  // The layers that only failed items use (and the layer choice keeps),
  // sorted by key, visible by the same rule: no writer draws on them, but
  // a list of layers shows them.
  std::vector<Layer> failed_only_layers;
  // Of the curves and texts shown: arcs by their true bounds, texts by
  // their frames. Empty when nothing is shown.
  Extent extent;
  bool layer_visible(const LayerKey& key) const;
};

// Failed items (status 1, or no geometry) are left out silently: their
// message is on the channel already. Curves and texts that cannot be drawn
// are left out with one line each on `warnings`: a number that is not finite
// or beyond +-coordinate_limit, a circle or arc whose radius is not positive,
// a polyline with fewer than two points, a text whose height is not positive.
//
// With a list of layers, only the curves and texts on a listed layer are
// kept (items without a layer attribute are on none), and a compound when
// its own layer is listed or it keeps a member; a compound kept for its
// members is shown with them. A listed number matches the layer of that
// number, a listed name any layer of that name, Windows-1252 letters
// compared without regard to case and spaces around it ignored. An entry
// that matches no layer of any item in the model gives one warning line,
// and the drawing is prepared all the same; but when the list leaves no
// item to draw, there is no drawing: PageError "no item is on the chosen
// layers".
Drawing prepare_drawing(const Model& model, std::ostream& warnings);
Drawing prepare_drawing(const Model& model, const LayerChoice& choice, std::ostream& warnings);

// What an item covers, measured as the drawing's extent is (a compound by
// its members).
Extent item_extent(const Item& item);

// Far beyond any real drawing, and small enough that sums and extents of
// such numbers stay finite in every reader (float readers included).
constexpr double coordinate_limit = 1e15;

// Palette of the framework colour numbers:
//   number  colour   SVG      DXF colour index
//   0       black    #000000  7  (CAD's black: black on a white sheet, white on a black screen)
//   1       red      #FF0000  1
//   2       yellow   #E6C800  2  (SVG darkened to show on the white sheet)
//   3       green    #00B000  3
//   4       cyan     #00B0B0  4
//   5       blue     #0000FF  5
//   6       magenta  #D000D0  6
//   7       white    #B0B0B0  9  (light grey, which shows on a white sheet and on a black screen)
//   default colour (null) or any other number: SVG #000000, DXF BYLAYER (256)
//   on a layer of colour 7.
std::string_view svg_colour(const Attributes& attributes);
int aci_colour(const Attributes& attributes);
constexpr int aci_bylayer = 256;
constexpr int aci_layer_colour = 7;

// The dash pattern of an item's curve font in drawing units: lengths of
// dash, gap, dash, gap, ... (an even number of them; a zero dash is a dot).
// Empty for a solid line. A font's own segments win; without them the
// pattern comes from the name: "dashed" 2 1, "dotted" 0 1, "onepointchain"
// 2 1 0 1, "twopointchain" 2 1 0 1 0 1; "solid", the default font and any
// other name are solid. An odd number of segments is repeated once, so that
// dashes and gaps keep alternating; a pattern of total length 0 is solid.
std::vector<double> dash_pattern(const Attributes& attributes);

// cairo, and librsvg through it, drop a zero dash that is not first in its
// pattern, so that the dots of a chain line vanish; a thousandth of the
// line's width draws the same dot through the round caps, in every
// renderer. Gives the dots of `pattern` that length (pattern and width in
// one unit).
constexpr double dot_dash_per_width = 1e-3;
void give_dots_length(std::vector<double>& pattern, double width);

// The line width in drawing units; default_line_width when the item has
// none or a width that is not positive.
constexpr double default_line_width = 0.25;
double line_width_of(const Attributes& attributes);

// The anticlockwise sweep from start_angle to end_angle, in (0, 2*pi]: an
// end before the start goes round the other way to reach it, and 2*pi
// (equal angles, or a sweep of a full turn or more) is a full circle.
constexpr double two_pi = 6.283185307179586;
double arc_sweep(const Curve& arc);

// Texts are drawn in DejaVu Sans at the size that makes their capitals as
// high as the text's height, as CAD programs take the height. Its OS/2
// table has no cap height; the top of its H is 1493 of its 2048 units.
// The picture writers take the top of H from the font they draw with.
constexpr double cap_height_per_em = 1493.0 / 2048.0;
constexpr const char* text_font_family = "DejaVu Sans";
// A font whose name says bold ("Bold", "Arial Bold", "bold", ...) is drawn
// in the family's bold face.
bool bold_font(std::string_view font_name);

// A text's frame in the drawing plane: unit baseline direction (ux, uy),
// unit upward direction (vx, vy), the baseline angle in radians, and whether
// the upward direction is on the right of the baseline (mirrored text). A
// zero baseline falls back to the x axis, an upward direction that is zero
// or along the baseline to the left-hand normal of the baseline.
struct TextFrame {
  double ux = 1, uy = 0;
  double vx = 0, vy = 1;
  double angle = 0;
  bool mirrored = false;
};
TextFrame text_frame(const Text& text);

// What decides how an item is stroked: its palette colour, its width and
// its curve font, the last two shared by the items of the model, so known
// by their address. The writers keep their pens' text by it.
struct StrokeKey {
  const char* colour = nullptr;  // the palette's text
  std::uint64_t width_bits = 0;
  const CurveFont* font = nullptr;
  bool operator==(const StrokeKey& o) const {
    return colour == o.colour && width_bits == o.width_bits && font == o.font;
  }
};
struct StrokeKeyHash {
  std::size_t operator()(const StrokeKey& k) const;
};
StrokeKey stroke_key(const Attributes& attributes);

// A writer's pen texts by their stroke key, each made once; the last one
// asked for at hand, since items in a row are mostly drawn alike.
class StrokeTexts {
 public:
  template <class Make>
  const std::string& of(const Attributes& attributes, Make&& make) {
    const StrokeKey key = stroke_key(attributes);
    if (last_ != nullptr && last_key_ == key) return *last_;
    auto [at, added] = texts_.try_emplace(key);
    if (added) at->second = make();
    last_key_ = key;
    last_ = &at->second;
    return at->second;
  }

 private:
  std::unordered_map<StrokeKey, std::string, StrokeKeyHash> texts_;
  StrokeKey last_key_;
  const std::string* last_ = nullptr;
};

// About how many ordinary items' worth of text an item becomes in a text
// format: one, more for a long string or many points, a compound's members
// added. The writers cut their work into pieces of a similar size by it.
std::size_t output_weight(const DrawnItem& d);

// How an item is named in warnings: its name attribute in UTF-8, or
// "(unnamed)".
std::string display_name(const Item& item);

// A warning line of prepare_drawing about an item it left out, taken apart
// so that a program can count such lines together: what the item is
// ("circle wx1") and the kind of its problem ("radius not positive", "a
// number that is not finite", ...).
struct LeftOutWarning {
  std::string_view item;
  std::string_view reason;
};
// Nothing for a line that is no such warning; `line` without its line end.
std::optional<LeftOutWarning> left_out_warning(std::string_view line);

}  // namespace mxd
