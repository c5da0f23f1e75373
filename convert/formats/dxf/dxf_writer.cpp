#include "convert/formats/dxf/dxf_writer.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <memory>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "convert/contours/drawing_contours.h"
#include "convert/drawing/drawing.h"
#include "convert/formats/dxf/dxf_names.h"
#include "convert/formats/ordered_chunks.h"
#include "convert/text/encoding.h"
#include "convert/text/numbers.h"

namespace mxd {

std::string dxf_text_value(std::string_view text) {
  const auto starts_code = [](unsigned char b) { return b == '%' || b == 0xB0 || b == 0xB1 || b == 0xD8; };
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == 0xB0)
      value += "%%d";
    else if (b == 0xB1)
      value += "%%p";
    else if (b == 0xD8)
      value += "%%c";
    else if (b == '%' && i + 1 < text.size() && starts_code(static_cast<unsigned char>(text[i + 1])))
      value += "%%%";
    else
      value += static_cast<char>(b);
  }
  return value;
}

namespace {

// Standard line weights, in hundredths of a millimetre.
constexpr int standard_lineweights[] = {0,  5,  9,  13, 15, 18, 20,  25,  30,  35,  40,  50,
                                        53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// Handles are hexadecimal, in upper case.
std::string hex(std::uint64_t n) {
  char digits[20];
  std::string h(digits, std::to_chars(digits, digits + sizeof digits, n, 16).ptr);
  for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return h;
}

}  // namespace

int dxf_lineweight(double width) {
  const double hundredths = width * 100;
  int best = standard_lineweights[0];
  for (int w : standard_lineweights)
    if (std::fabs(w - hundredths) < std::fabs(best - hundredths)) best = w;
  return best;
}

namespace {

constexpr double degrees_per_radian = 180.0 / 3.14159265358979323846;

// An angle in degrees, in [0, 360).
double degrees(double radians) {
  double d = std::fmod(radians * degrees_per_radian, 360.0);
  if (d < 0) d += 360.0;
  return d >= 360.0 ? 0.0 : d;
}
double normalised_degrees(double d) { return degrees(d / degrees_per_radian); }

constexpr int lineweight_by_default = -3;

struct Linetype {
  std::string name;
  std::string font_name;
  std::vector<double> pattern;
};

// A polyline whose points share one z is 2D.
bool on_one_plane(const Curve& polyline) {
  const Points& points = polyline.points;
  bool flat = true;
  for (const Point3& p : points) flat = flat && p[2] == points[0][2];
  return flat;
}

// How an item is written as entities: one entity (a 2D polyline in DXF
// 2000 is an LWPOLYLINE); a polyline as a POLYLINE, its VERTEXes and a
// SEQEND; or, in a block, as the LINEs of its segments (see write_segments).
struct EntityForm {
  enum Kind { kOne, kWithVertices, kSegments } kind;
  std::size_t num_objects;  // each takes a handle in DXF 2000
  bool flat;                // a polyline on one plane
};

EntityForm entity_form(const DrawnItem& d, bool r2000, bool in_block) {
  const Item& item = *d.item;
  if (item.kind != Item::Kind::kCurve || item.curve()->type != Curve::Type::kPolyline)
    return {EntityForm::kOne, 1, false};
  const std::size_t n = item.curve()->points.size();
  const bool flat = on_one_plane(*item.curve());
  if (r2000 && flat) return {EntityForm::kOne, 1, flat};
  if (in_block) return {EntityForm::kSegments, n - 1, flat};
  return {EntityForm::kWithVertices, n + 2, flat};
}

// What the entities and blocks are written in: each piece takes the
// handles after those of the piece before it.
enum class Piece {
  kEntity,  // a top-level item's entities
  kMember,  // a compound member's, in its block
  kBlock,   // a compound's block: BLOCK and ENDBLK around its members'
};

// The handles a piece takes: none in R12. The runs written on threads start
// where the scan of the pieces before them says, and the writer checks every
// piece against it.
std::size_t handles_of(const DrawnItem& d, Piece piece, bool r2000) {
  if (!r2000) return 0;
  if (piece != Piece::kBlock) return entity_form(d, r2000, piece == Piece::kMember).num_objects;
  std::size_t n = 2;
  for (const DrawnItem& member : d.members) n += handles_of(member, Piece::kMember, r2000);
  return n;
}

// $HANDSEED comes before anything is counted: it takes for each item, member
// or not, the most that its entities can take, a polyline's with vertices.
std::size_t handles_at_most(const DrawnItem& d) {
  if (d.item->kind == Item::Kind::kCurve && d.item->curve()->type == Curve::Type::kPolyline)
    return d.item->curve()->points.size() + 2;
  return 1;
}

// The names that the tables give and the entities use, worked out before
// anything is written; every thread reads them.
class DxfNames {
 public:
  // The resources of the items written, members included.
  DxfNames(DxfLayerPlan layers, const std::vector<const DrawnItem*>& written)
      : layer_names(std::move(layers.names)), layer_table(std::move(layers.table)) {
    for (const DrawnItem* d : written) name_resources(*d);
  }

  std::vector<std::string> layer_names;  // by the drawing's layer index
  std::vector<DxfLayerEntry> layer_table;
  std::vector<Linetype> linetypes;
  std::map<std::pair<std::string, std::vector<double>>, std::size_t> linetype_index;
  std::map<std::string, std::string> style_names;
  std::vector<std::string> style_order;
  std::map<const Item*, std::string> block_names;
  std::vector<const Item*> block_order;
  std::size_t num_entity_handles = 0;  // at the most

 private:
  // Linetypes, styles and blocks, named in model order.
  void name_resources(const DrawnItem& d) {
    {
      const Item& item = *d.item;
      const Attributes& a = item.attributes;
      if (a.has(Attributes::kCurveFont) && a.curve_font && a.curve_font.get() != last_named_font_ &&
          seen_fonts_.insert(a.curve_font.get()).second) {
        std::vector<double> pattern = dash_pattern(a);
        auto key = std::make_pair(std::string(a.curve_font->name), pattern);
        if (!pattern.empty() && linetype_index.count(key) == 0) {
          linetype_index[key] = linetypes.size();
          const std::string_view standard = standard_linetype_name(pattern);
          linetypes.push_back({linetype_names_.take(standard.empty() ? std::string_view(a.curve_font->name) : standard,
                                                    "LINETYPE"),
                               a.curve_font->name, std::move(pattern)});
        }
      }
      if (item.kind == Item::Kind::kText && !item.text()->font.empty() &&
          style_names.count(item.text()->font) == 0) {
        style_names[item.text()->font] = style_taken_.take(item.text()->font, "STYLE");
        style_order.push_back(item.text()->font);
      }
      if (item.kind == Item::Kind::kCompound) {
        block_names[&item] = block_taken_.take(a.has(Attributes::kName) ? std::string_view(a.name) : "", "COMPOUND");
        block_order.push_back(&item);
        for (const DrawnItem& member : d.members) name_resources(member);
      }
      if (a.has(Attributes::kCurveFont) && a.curve_font) last_named_font_ = a.curve_font.get();
      num_entity_handles += handles_at_most(d);
    }
  }

  std::unordered_set<const CurveFont*> seen_fonts_;  // items share the model's fonts
  const CurveFont* last_named_font_ = nullptr;       // items in a row mostly share one
  R12Names linetype_names_{{"CONTINUOUS", "BYLAYER", "BYBLOCK"}};
  R12Names style_taken_{{"STANDARD"}};
  R12Names block_taken_{{"$MODEL_SPACE", "$PAPER_SPACE"}};
};

// What the cam profile writes, worked out before anything is: the chained
// contours, the holes as points on their drill layers (and as circles), and
// the items kept as drawn, in that order.
class CamPlan {
 public:
  struct Entity {
    enum Kind : std::uint8_t { kContour, kCircle, kPoint, kHoleCircle, kItem } kind;
    const DrawnItem* item;      // a contour's first piece, the hole, the item kept
    std::size_t contour = 0;    // kContour, kCircle
    std::size_t drill = 0;      // kPoint: in drill_names
  };

  CamPlan(const Drawing& drawing, const DrawingOptions& options, std::ostream& warnings)
      : r2000_(options.dxf_version == DxfVersion::kR2000) {
    const CamOptions& cam = options.cam;
    const std::vector<bool> mapped = mapped_layers(drawing, options.layer_map);
    selection = select_for_cam(drawing, cam.annotations, mapped);
    chained = chain_drawing(selection.pieces, options.contours.join_tolerance_mm);
    used_layers.assign(drawing.layers.size(), false);
    const Contours& contours = chained.contours;
    for (std::size_t i = 0; i < contours.contours.size(); ++i) {
      const Contour& c = contours.contours[i];
      std::size_t first = SIZE_MAX;
      for (std::size_t k = 0; k < c.num_uses; ++k) first = std::min(first, contours.uses_of(c)[k].id);
      const DrawnItem* item = selection.pieces[first];
      entities.push_back({c.circle && cam.circles_as_circles ? Entity::kCircle : Entity::kContour, item, i});
      use(*item);
    }
    for (std::size_t id : contours.too_short)
      warnings << "warning: " << display_name(*selection.pieces[id]->item)
               << ": its ends join each other and it is no longer than the join tolerance, left out\n";
    plan_holes(cam.holes);
    for (const DrawnItem* d : selection.kept) {
      entities.push_back({Entity::kItem, d});
      use(*d);
    }
    warn_meetings(drawing, warnings);
  }

  CamSelection selection;
  DrawingContours chained;
  std::vector<Entity> entities;
  std::vector<std::string> drill_names;  // by diameter
  std::vector<bool> used_layers;
  std::vector<const DrawnItem*> written;  // every item an entity comes of, for the tables
  Extent extent;

  // DXF 2000 handles: each entity is one object, an item kept as drawn as
  // many as it takes.
  std::size_t handles(std::size_t i) const {
    if (!r2000_) return 0;
    return entities[i].kind == Entity::kItem ? handles_of(*entities[i].item, Piece::kEntity, true) : 1;
  }
  std::size_t weight(std::size_t i) const {
    const Entity& e = entities[i];
    if (e.kind == Entity::kContour) return 1 + chained.contours.contours[e.contour].num_vertices / 4;
    return e.kind == Entity::kItem ? output_weight(*e.item) : 1;
  }
  std::size_t num_handles() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < entities.size(); ++i) n += handles(i);
    return n;
  }

 private:
  void use(const DrawnItem& d) {
    used_layers[d.layer] = true;
    written.push_back(&d);
    const Extent e = item_extent(*d.item);
    if (!e.empty) {
      extent.add(e.min);
      extent.add(e.max);
    }
  }

  // A drill layer for each diameter to a thousandth of a millimetre, so
  // that each hole of one place (drill, chamfer, tap) has a point of its
  // own; the same hole twice is drilled once.
  void plan_holes(HoleOutput output) {
    const bool points = output != HoleOutput::kCircles, circles = output != HoleOutput::kPoints;
    std::map<double, std::size_t> drill_of;
    std::vector<double> diameters;
    for (const DrawnItem* d : selection.holes) diameters.push_back(std::round(2 * d->item->curve()->radius * 1000) / 1000);
    if (points) {
      std::vector<double> sorted = diameters;
      std::sort(sorted.begin(), sorted.end());
      for (double diameter : sorted) {
        if (drill_of.count(diameter) != 0) continue;
        drill_of[diameter] = drill_names.size();
        std::string name = "DRILL_" + diameter_text(diameter);
        // R12 names allow no '.'.
        if (!r2000_) std::replace(name.begin(), name.end(), '.', '_');
        drill_names.push_back(name);
      }
    }
    std::set<std::tuple<std::size_t, double, double>> drilled;
    for (std::size_t k = 0; k < selection.holes.size(); ++k) {
      const DrawnItem* d = selection.holes[k];
      const Point3& centre = d->item->curve()->centre;
      if (points) {
        const std::size_t drill = drill_of.at(diameters[k]);
        if (drilled.insert({drill, centre[0], centre[1]}).second) entities.push_back({Entity::kPoint, d, 0, drill});
      }
      if (circles) entities.push_back({Entity::kHoleCircle, d});
      if (circles) {
        use(*d);
      } else {
        written.push_back(d);
        extent.add(centre);
      }
    }
  }

  // To a thousandth, without the zeros after the last digit: 5.5, 10, 3.175.
  static std::string diameter_text(double diameter) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", diameter);
    std::string t(text);
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
  }

  void warn_meetings(const Drawing& drawing, std::ostream& warnings) const {
    constexpr std::size_t most_told = 10;
    const std::vector<Meeting>& meetings = chained.contours.meetings;
    for (std::size_t i = 0; i < meetings.size() && i < most_told; ++i) {
      const Meeting& m = meetings[i];
      const LayerKey& key = drawing.layers[m.group].key;
      warnings << "warning: layer "
               << (key.present ? std::to_string(key.number) + " " + utf8_from_cp1252(key.name) : std::string("(none)"))
               << ": " << m.num_pieces << " pieces meet at (" << format_real(m.at.x) << ", " << format_real(m.at.y)
               << "); the contour goes on along the one that turns least\n";
    }
    if (meetings.size() > most_told)
      warnings << "warning: " << meetings.size() - most_told
               << " more places where three or more pieces meet (mxdimport FILE --contours lists them)\n";
  }

  bool r2000_;
};

// Entities and the blocks that hold them, one after the other, into the
// sink it is given: what a thread formats, with the handles that follow the
// one before its first object.
// The caches only save work; the bytes do not depend on them.
class DxfEntities {
 public:
  DxfEntities(const DxfNames& names, bool r2000, DxfSink* sink = nullptr)
      : names_(names), r2000_(r2000), sink_(sink) {}

  // What follows goes into `sink`, the first object taking the handle
  // after `last_handle`.
  void start(DxfSink& sink, std::uint64_t last_handle) {
    sink_ = &sink;
    last_handle_ = last_handle;
  }

  void write_entities(const DrawnItem* begin, const DrawnItem* end, const std::string& owner, bool in_block) {
    owner_ = &owner;
    for (const DrawnItem* d = begin; d != end; ++d) {
      [[maybe_unused]] const std::uint64_t first = last_handle_;
      write_entity(*d, in_block);
      assert(last_handle_ - first == handles_of(*d, in_block ? Piece::kMember : Piece::kEntity, r2000_));
    }
  }

  void write_cam_entities(const CamPlan& plan, std::size_t begin, std::size_t end, const std::string& owner) {
    owner_ = &owner;
    for (std::size_t i = begin; i < end; ++i) {
      [[maybe_unused]] const std::uint64_t first = last_handle_;
      write_cam_entity(plan, plan.entities[i]);
      assert(last_handle_ - first == plan.handles(i));
    }
  }

  void write_compound_block(const DrawnItem& compound, const std::string& name, const std::string& record) {
    [[maybe_unused]] const std::uint64_t first = last_handle_;
    write_block(name, record, compound.members);
    assert(last_handle_ - first == handles_of(compound, Piece::kBlock, r2000_));
  }

  void write_block(const std::string& name, const std::string& record, const std::vector<DrawnItem>& members) {
    block_mark("BLOCK", record, "AcDbBlockBegin");
    sink().text(2, name);
    sink().integer(70, 0);
    sink().point(10, {0, 0, 0});
    sink().text(3, name);
    if (r2000_) sink().text(1, "");  // no external reference
    write_entities(members.data(), members.data() + members.size(), record, true);
    block_mark("ENDBLK", record, "AcDbBlockEnd");
  }

 protected:
  DxfSink& sink() { return *sink_; }

  // DXF 2000 names each object by a handle, hexadecimal, from 1.
  std::string next_handle() { return hex(++last_handle_); }

  // The head of an object in DXF 2000: its handle and its owner.
  std::string owned(const std::string& owner, int handle_code = 5) {
    std::string h = next_handle();
    sink().text(handle_code, h);
    sink().text(330, owner);
    return h;
  }

  void subclass(const char* name) {
    if (r2000_) sink().text(100, name);
  }

  const DxfNames& names_;
  const bool r2000_;
  std::uint64_t last_handle_ = 0;

 private:
  // BLOCK and ENDBLK: owned by the block's record, on layer 0.
  void block_mark(const char* type, const std::string& record, const char* subclass_name) {
    sink().text(0, type);
    if (r2000_) {
      owned(record);
      sink().text(100, "AcDbEntity");
    }
    sink().text(8, "0");
    subclass(subclass_name);
  }

  // Gives the entity's handle (DXF 2000), which its vertices name as owner.
  std::string common(const char* type, const Attributes& a) {
    std::string h;
    if (r2000_) {
      sink().text(0, type);
      h = owned(*owner_);
    }
    sink().run(style_of(r2000_ ? nullptr : type, a));
    return h;
  }

  // What follows an entity's handle and owner, made once for each type
  // (R12, where nothing comes between), layer, linetype, colour and width:
  // an entity's layer and style.
  struct StyleKey {
    const char* type;
    const std::string* layer;
    const std::string* linetype;  // null: none written
    int colour;
    std::uint64_t width_bits;  // of the line weight written (DXF 2000), else 0
    bool operator==(const StyleKey& o) const {
      return type == o.type && layer == o.layer && linetype == o.linetype && colour == o.colour &&
             width_bits == o.width_bits;
    }
  };
  struct StyleKeyHash {
    std::size_t operator()(const StyleKey& k) const {
      std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.layer) * 0x9E3779B97F4A7C15ull;
      for (std::uint64_t part : {std::uint64_t{reinterpret_cast<std::uintptr_t>(k.type)},
                                 std::uint64_t{reinterpret_cast<std::uintptr_t>(k.linetype)},
                                 static_cast<std::uint64_t>(k.colour), k.width_bits})
        h = (h ^ part) * 0x100000001B3ull + (h >> 29);
      return static_cast<std::size_t>(h);
    }
  };

  const DxfTagRun& style_of(const char* type, const Attributes& a) {
    StyleKey key{type, layer_, nullptr, aci_colour(a), 0};
    if (a.has(Attributes::kCurveFont) && a.curve_font) key.linetype = &linetype_of(a);
    // An item without a width gets the weight the pictures draw it with, not
    // the default weight, which CAD programs print as a hairline.
    const double width = line_width_of(a);
    if (r2000_) std::memcpy(&key.width_bits, &width, sizeof key.width_bits);
    auto [at, added] = styles_.try_emplace(key);
    DxfTagRun& run = at->second;
    if (added) {
      if (type != nullptr) run.text(0, type);
      if (r2000_) run.text(100, "AcDbEntity");
      run.text(8, *layer_);
      if (key.linetype != nullptr) run.text(6, *key.linetype);
      if (key.colour != aci_bylayer) run.integer(62, key.colour);
      if (r2000_) run.integer(370, dxf_lineweight(width));
    }
    return run;
  }

  // Items share their font with the model, so its linetype is found once per font.
  const std::string& linetype_of(const Attributes& a) {
    static const std::string continuous("CONTINUOUS");
    if (a.curve_font.get() == last_font_) return *last_linetype_;
    auto [at, added] = linetype_of_font_.try_emplace(a.curve_font.get(), &continuous);
    if (added) {
      const std::vector<double> pattern = dash_pattern(a);
      if (!pattern.empty())
        at->second = &names_.linetypes[names_.linetype_index.at({std::string(a.curve_font->name), pattern})].name;
    }
    last_font_ = a.curve_font.get();
    last_linetype_ = at->second;
    return *at->second;
  }

  void write_entity(const DrawnItem& d, bool in_block) {
    const Item& item = *d.item;
    const EntityForm form = entity_form(d, r2000_, in_block);
    layer_ = &names_.layer_names[d.layer];
    const Attributes& a = item.attributes;
    switch (item.kind) {
      case Item::Kind::kCompound:
        common("INSERT", a);
        subclass("AcDbBlockReference");
        sink().text(2, names_.block_names.at(&item));
        sink().point(10, {0, 0, 0});
        break;
      case Item::Kind::kText:
        write_text(a, *item.text());
        break;
      case Item::Kind::kCurve:
        write_curve(a, *item.curve(), form);
        break;
    }
  }

  void write_cam_entity(const CamPlan& plan, const CamPlan::Entity& e) {
    const DrawnItem& d = *e.item;
    const Attributes& a = d.item->attributes;
    layer_ = &names_.layer_names[d.layer];
    switch (e.kind) {
      case CamPlan::Entity::kItem: write_entity(d, false); break;
      case CamPlan::Entity::kCircle:
      case CamPlan::Entity::kHoleCircle: write_curve(a, *d.item->curve(), entity_form(d, r2000_, false)); break;
      case CamPlan::Entity::kPoint:
        layer_ = &plan.drill_names[e.drill];
        common("POINT", a);
        subclass("AcDbPoint");
        sink().point(10, d.item->curve()->centre);
        break;
      case CamPlan::Entity::kContour: {
        const Contours& contours = plan.chained.contours;
        const Contour& c = contours.contours[e.contour];
        write_contour(a, contours.vertices_of(c), c.num_vertices, c.closed, elevation_of(*d.item->curve()));
        break;
      }
    }
  }

  static double elevation_of(const Curve& c) {
    switch (c.type) {
      case Curve::Type::kLine: return c.start[2];
      case Curve::Type::kCircle:
      case Curve::Type::kArc: return c.centre[2];
      case Curve::Type::kPolyline: return c.points[0][2];
    }
    return 0;
  }

  // A contour is one polyline with its arcs as bulges, closed where it
  // closes: an LWPOLYLINE in DXF 2000, a POLYLINE with its VERTEXes in R12.
  void write_contour(const Attributes& a, const Vertex* v, std::size_t n, bool closed, double z) {
    if (r2000_) {
      common("LWPOLYLINE", a);
      subclass("AcDbPolyline");
      sink().integer(90, static_cast<long long>(n));
      sink().integer(70, closed ? 1 : 0);
      if (z != 0) sink().real(38, z);
      for (std::size_t i = 0; i < n; ++i) {
        sink().real(10, v[i].at.x);
        sink().real(20, v[i].at.y);
        if (v[i].bulge != 0) sink().real(42, v[i].bulge);
      }
      return;
    }
    common("POLYLINE", a);
    sink().integer(66, 1);  // vertices follow
    sink().point(10, {0, 0, z});
    sink().integer(70, closed ? 1 : 0);
    const std::string& layer = *layer_;
    for (std::size_t i = 0; i < n; ++i) {
      sink().text(0, "VERTEX");
      sink().text(8, layer);
      sink().point(10, {v[i].at.x, v[i].at.y, z});
      if (v[i].bulge != 0) sink().real(42, v[i].bulge);
    }
    sink().text(0, "SEQEND");
    sink().text(8, layer);
  }

  // A text with a width is fitted between its origin and the end of that
  // width (alignment 5), so that it keeps the width whatever the font.
  void write_text(const Attributes& a, const Text& t) {
    const TextFrame frame = text_frame(t);
    common("TEXT", a);
    subclass("AcDbText");
    sink().point(10, t.origin);
    sink().real(40, t.height);
    sink().text(1, dxf_text_value(t.string));
    const double rotation = degrees(frame.angle);
    if (rotation != 0) sink().real(50, rotation);
    sink().text(7, t.font.empty() ? std::string("STANDARD") : names_.style_names.at(t.font));
    if (frame.mirrored) sink().integer(71, 4);  // upside down: mirrored about the baseline
    if (t.width > 0) {
      sink().integer(72, 5);
      sink().point(11, {t.origin[0] + t.width * frame.ux, t.origin[1] + t.width * frame.uy, t.origin[2]});
    }
    subclass("AcDbText");
  }

  void write_curve(const Attributes& a, const Curve& c, const EntityForm& form) {
    switch (c.type) {
      case Curve::Type::kLine: {
        const Point3 ends[] = {c.start, c.end};
        write_segments(a, ends, 2);
        break;
      }
      case Curve::Type::kCircle:
      case Curve::Type::kArc: {
        const double sweep = c.type == Curve::Type::kCircle ? two_pi : arc_sweep(c);
        const bool full = sweep >= two_pi;
        common(full ? "CIRCLE" : "ARC", a);
        subclass("AcDbCircle");
        sink().point(10, c.centre);
        sink().real(40, c.radius);
        if (!full) {
          subclass("AcDbArc");
          const double start = degrees(c.start_angle);
          sink().real(50, start);
          sink().real(51, normalised_degrees(start + sweep * degrees_per_radian));
        }
        break;
      }
      case Curve::Type::kPolyline: {
        const Point3* points = c.points.data();
        const std::size_t n = c.points.size();
        switch (form.kind) {
          case EntityForm::kOne: write_lwpolyline(a, points, n); break;
          case EntityForm::kSegments: write_segments(a, points, n); break;
          case EntityForm::kWithVertices: write_polyline(a, points, n, form.flat); break;
        }
        break;
      }
    }
  }

  // ezdxf (0.18) leaves an ownerless SEQEND behind for every POLYLINE that
  // it loads from a block, and its audit deletes it as a fix; so in a block a
  // polyline is written as the LINEs of its segments (in DXF 2000, only one
  // off the plane: a flat one is an LWPOLYLINE, which has no SEQEND).
  void write_segments(const Attributes& a, const Point3* points, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
      common("LINE", a);
      subclass("AcDbLine");
      sink().point(10, points[i - 1]);
      sink().point(11, points[i]);
    }
  }

  void write_lwpolyline(const Attributes& a, const Point3* points, std::size_t n) {
    common("LWPOLYLINE", a);
    subclass("AcDbPolyline");
    sink().integer(90, static_cast<long long>(n));
    sink().integer(70, 0);  // open
    if (points[0][2] != 0) sink().real(38, points[0][2]);
    for (std::size_t i = 0; i < n; ++i) {
      sink().real(10, points[i][0]);
      sink().real(20, points[i][1]);
    }
  }

  void write_polyline(const Attributes& a, const Point3* points, std::size_t n, bool flat) {
    const std::string h = common("POLYLINE", a);
    subclass("AcDb3dPolyline");
    sink().integer(66, 1);  // vertices follow
    sink().point(10, {0, 0, flat ? points[0][2] : 0});
    sink().integer(70, flat ? 0 : 8);
    // R12 has no line weight: a 2D polyline carries its width as one.
    if (!r2000_ && flat && a.has(Attributes::kLineWidth) && a.line_width > 0) {
      sink().real(40, a.line_width);
      sink().real(41, a.line_width);
    }
    const std::string& layer = *layer_;
    for (std::size_t i = 0; i < n; ++i) {
      sink().text(0, "VERTEX");
      if (r2000_) {
        owned(h);
        sink().text(100, "AcDbEntity");
      }
      sink().text(8, layer);
      subclass("AcDbVertex");
      subclass("AcDb3dPolylineVertex");
      sink().point(10, points[i]);
      if (!flat) sink().integer(70, 32);
    }
    sink().text(0, "SEQEND");
    if (r2000_) {
      owned(h);
      sink().text(100, "AcDbEntity");
    }
    sink().text(8, layer);
  }

  DxfSink* sink_;
  const std::string* layer_ = nullptr;  // of the entity being written
  const std::string* owner_ = nullptr;  // of the entities being written (DXF 2000)
  std::unordered_map<const CurveFont*, const std::string*> linetype_of_font_;
  std::unordered_map<StyleKey, DxfTagRun, StyleKeyHash> styles_;
  const CurveFont* last_font_ = nullptr;  // items in a row mostly share one
  const std::string* last_linetype_ = nullptr;
};

// The file, section by section. Into a text sink the blocks and the
// ENTITIES are formatted in runs on several threads; into another sink the
// writer writes them itself, as it does the two layout blocks.
class DxfWriter : DxfEntities {
 public:
  // With a plan, the cam profile's entities; else the drawing's.
  DxfWriter(const Drawing& drawing, const DxfNames& names, const DrawingOptions& options, DxfSink& sink,
            const CamPlan* cam = nullptr)
      : DxfEntities(names, options.dxf_version == DxfVersion::kR2000, &sink), drawing_(drawing),
        threads_(options.writing), cam_(cam), extent_(cam != nullptr ? cam->extent : drawing.extent) {
    if (cam_ == nullptr) {
      for (const DrawnItem& d : drawing.items) top_level_.push_back(&d);
    } else {
      for (const CamPlan::Entity& e : cam->entities)
        if (e.kind == CamPlan::Entity::kItem) top_level_.push_back(e.item);
    }
  }

  void write() {
    write_header();
    if (r2000_) {
      section("CLASSES");
      sink().text(0, "ENDSEC");
    }
    write_tables();
    section("BLOCKS");
    if (r2000_) {
      write_block("*Model_Space", model_space_, {});
      write_block("*Paper_Space", paper_space_, {});
    }
    write_compound_blocks();
    sink().text(0, "ENDSEC");
    section("ENTITIES");
    write_entity_section();
    sink().text(0, "ENDSEC");
    if (r2000_) write_objects();
    sink().text(0, "EOF");
  }

 private:
  // ---- the pieces every entry is made of

  void section(const char* name) {
    sink().text(0, "SECTION");
    sink().text(2, name);
  }

  void variable(const char* name) { sink().text(9, name); }

  // ---- HEADER

  void write_header() {
    section("HEADER");
    variable("$ACADVER");
    sink().text(1, r2000_ ? "AC1015" : "AC1009");
    variable("$DWGCODEPAGE");
    sink().text(3, "ANSI_1252");
    variable("$INSBASE");
    sink().point(10, {0, 0, 0});
    const Extent& e = extent_;
    variable("$EXTMIN");
    sink().point(10, e.empty ? Point3{0, 0, 0} : e.min);
    variable("$EXTMAX");
    sink().point(10, e.empty ? Point3{0, 0, 0} : e.max);
    variable("$LTSCALE");
    sink().real(40, 1.0);
    if (r2000_) {
      variable("$INSUNITS");
      sink().integer(70, 4);  // millimetres
      variable("$MEASUREMENT");
      sink().integer(70, 1);  // metric
      variable("$LWDISPLAY");
      sink().integer(290, 1);
      // Above every handle in the file: the nine tables, their entries
      // (the viewport, three linetypes besides ours, layer 0, STANDARD, the
      // application, the dimension style, the two layout blocks' records and
      // one per block), each block's BLOCK and ENDBLK, the two dictionaries,
      // and at the most this many for the entities.
      // (The layers counted as the drawing's and one, as ever.)
      const bool has_layer_0 = !drawing_.layers.empty() && !drawing_.layers.front().key.present;
      const std::size_t num_layers = names_.layer_table.size() + (has_layer_0 ? 1 : 0);
      const std::size_t num_fixed = 9 + 1 + (names_.linetypes.size() + 3) + num_layers +
                                    (names_.style_order.size() + 1) + 1 + 1 + (names_.block_order.size() + 2) +
                                    2 * (names_.block_order.size() + 2) + 2;
      variable("$HANDSEED");
      sink().text(5, hex(num_fixed + names_.num_entity_handles + 1));
    }
    sink().text(0, "ENDSEC");
  }

  // ---- TABLES

  // Gives the table's handle, which its entries name as their owner.
  std::string table(const char* name, std::size_t num_entries) {
    sink().text(0, "TABLE");
    sink().text(2, name);
    std::string h;
    if (r2000_) {
      h = owned("0");
      sink().text(100, "AcDbSymbolTable");
    }
    sink().integer(70, static_cast<long long>(num_entries));
    return h;
  }

  void entry(const char* type, const std::string& table, const char* record_class, int handle_code = 5) {
    sink().text(0, type);
    if (!r2000_) return;
    owned(table, handle_code);
    sink().text(100, "AcDbSymbolTableRecord");
    sink().text(100, record_class);
  }

  void write_tables() {
    section("TABLES");
    if (r2000_) write_viewport();

    const std::string ltypes = table("LTYPE", names_.linetypes.size() + (r2000_ ? 3 : 1));
    if (r2000_) {
      write_linetype(ltypes, "BYBLOCK", "", {});
      write_linetype(ltypes, "BYLAYER", "", {});
    }
    write_linetype(ltypes, "CONTINUOUS", "Solid line", {});
    for (const Linetype& l : names_.linetypes) write_linetype(ltypes, l.name, l.font_name, l.pattern);
    sink().text(0, "ENDTAB");

    const std::string layers = table("LAYER", names_.layer_table.size());
    for (const DxfLayerEntry& layer : names_.layer_table) write_layer(layers, layer);
    sink().text(0, "ENDTAB");

    const std::string styles = table("STYLE", names_.style_order.size() + 1);
    write_style(styles, "STANDARD");
    for (const std::string& font : names_.style_order) write_style(styles, names_.style_names.at(font));
    sink().text(0, "ENDTAB");

    if (r2000_) write_other_tables();
    sink().text(0, "ENDSEC");
  }

  // Where a CAD program opens the drawing: all of it in view.
  void write_viewport() {
    const std::string vports = table("VPORT", 1);
    entry("VPORT", vports, "AcDbViewportTableRecord");
    sink().text(2, "*ACTIVE");
    sink().integer(70, 0);
    const Extent& e = extent_;
    const double width = e.empty ? 0 : e.max[0] - e.min[0], height = e.empty ? 0 : e.max[1] - e.min[1];
    constexpr double aspect = 1.5;
    const double view_height = std::max(std::max(height, width / aspect) * 1.1, 1.0);
    sink().real(10, 0.0);
    sink().real(20, 0.0);
    sink().real(11, 1.0);
    sink().real(21, 1.0);
    sink().real(12, e.empty ? 0 : e.min[0] / 2 + e.max[0] / 2);
    sink().real(22, e.empty ? 0 : e.min[1] / 2 + e.max[1] / 2);
    for (int code : {13, 23}) sink().real(code, 0.0);
    for (int code : {14, 24, 15, 25}) sink().real(code, 1.0);
    sink().point(16, {0, 0, 1});  // looking down the z axis
    sink().point(17, {0, 0, 0});
    sink().real(40, view_height);
    sink().real(41, aspect);
    sink().real(42, 50.0);
    for (int code : {43, 44, 50, 51}) sink().real(code, 0.0);
    for (const auto& [code, value] : {std::pair{71, 0}, {72, 100}, {73, 1}, {74, 3}, {75, 0}, {76, 0}, {77, 0}, {78, 0}})
      sink().integer(code, value);
    sink().text(0, "ENDTAB");
  }

  void write_other_tables() {
    for (const char* name : {"VIEW", "UCS"}) {
      table(name, 0);
      sink().text(0, "ENDTAB");
    }
    const std::string appids = table("APPID", 1);
    entry("APPID", appids, "AcDbRegAppTableRecord");
    sink().text(2, "ACAD");
    sink().integer(70, 0);
    sink().text(0, "ENDTAB");

    const std::string dimstyles = table("DIMSTYLE", 1);
    sink().text(100, "AcDbDimStyleTable");
    entry("DIMSTYLE", dimstyles, "AcDbDimStyleTableRecord", 105);  // a dimension style's handle is 105
    sink().text(2, "STANDARD");
    sink().integer(70, 0);
    sink().text(0, "ENDTAB");

    const std::string records = table("BLOCK_RECORD", names_.block_order.size() + 2);
    model_space_ = write_block_record(records, "*Model_Space");
    paper_space_ = write_block_record(records, "*Paper_Space");
    for (const Item* block : names_.block_order)
      block_records_[block] = write_block_record(records, names_.block_names.at(block));
    sink().text(0, "ENDTAB");
  }

  std::string write_block_record(const std::string& table, const std::string& name) {
    sink().text(0, "BLOCK_RECORD");
    const std::string h = owned(table);
    sink().text(100, "AcDbSymbolTableRecord");
    sink().text(100, "AcDbBlockTableRecord");
    sink().text(2, name);
    return h;
  }

  // Elements: dashes positive, gaps negative, dots 0.
  void write_linetype(const std::string& table, const std::string& name, const std::string& description,
                      const std::vector<double>& pattern) {
    double total = 0;
    for (double s : pattern) total += s;
    entry("LTYPE", table, "AcDbLinetypeTableRecord");
    sink().text(2, name);
    sink().integer(70, 0);
    sink().text(3, description);
    sink().integer(72, 'A');  // the one alignment there is
    sink().integer(73, static_cast<long long>(pattern.size()));
    sink().real(40, total);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      sink().real(49, i % 2 == 0 ? pattern[i] : -pattern[i]);
      if (r2000_) sink().integer(74, 0);  // a plain element, no shape or text
    }
  }

  // A layer that is off is frozen too: some CAD programs draw a layer that
  // is only off.
  void write_layer(const std::string& table, const DxfLayerEntry& layer) {
    entry("LAYER", table, "AcDbLayerTableRecord");
    sink().text(2, layer.name);
    sink().integer(70, layer.visible ? 0 : 1);
    sink().integer(62, layer.visible ? layer.colour : -layer.colour);
    sink().text(6, "CONTINUOUS");
    if (r2000_) sink().integer(370, lineweight_by_default);
  }

  // Every style uses txt, the font every CAD program has; the file's font
  // names are not font files anywhere.
  void write_style(const std::string& table, const std::string& name) {
    entry("STYLE", table, "AcDbTextStyleTableRecord");
    sink().text(2, name);
    sink().integer(70, 0);
    sink().real(40, 0.0);  // no fixed height: each text has its own
    sink().real(41, 1.0);
    sink().real(50, 0.0);
    sink().integer(71, 0);
    sink().real(42, 2.5);
    sink().text(3, "txt");
    sink().text(4, "");
  }

  // ---- BLOCKS

  // Nested compounds first, so that a block is defined before a block that
  // inserts it.
  static void blocks_in_order(const DrawnItem& d, std::vector<const DrawnItem*>& order) {
    if (d.item->kind != Item::Kind::kCompound) return;
    for (const DrawnItem& member : d.members) blocks_in_order(member, order);
    order.push_back(&d);
  }

  void write_compound_blocks() {
    std::vector<const DrawnItem*> blocks;
    for (const DrawnItem* d : top_level_) blocks_in_order(*d, blocks);
    const std::string no_record;  // R12 has no handles
    write_pieces(
        blocks.size(), [&](std::size_t i) { return handles_of(*blocks[i], Piece::kBlock, r2000_); },
        [&](std::size_t i) { return output_weight(*blocks[i]); },
        [&](DxfEntities& entities, std::size_t begin, std::size_t end) {
          for (std::size_t i = begin; i < end; ++i) {
            const Item* const compound = blocks[i]->item;
            entities.write_compound_block(*blocks[i], names_.block_names.at(compound),
                                          r2000_ ? block_records_.at(compound) : no_record);
          }
        });
  }

  // ---- ENTITIES

  void write_entity_section() {
    if (cam_ != nullptr) {
      write_pieces(
          cam_->entities.size(), [&](std::size_t i) { return cam_->handles(i); },
          [&](std::size_t i) { return cam_->weight(i); },
          [&](DxfEntities& entities, std::size_t begin, std::size_t end) {
            entities.write_cam_entities(*cam_, begin, end, model_space_);
          });
      return;
    }
    const std::vector<DrawnItem>& items = drawing_.items;
    write_pieces(
        items.size(), [&](std::size_t i) { return handles_of(items[i], Piece::kEntity, r2000_); },
        [&](std::size_t i) { return output_weight(items[i]); },
        [&](DxfEntities& entities, std::size_t begin, std::size_t end) {
          entities.write_entities(items.data() + begin, items.data() + end, model_space_, false);
        });
  }

  // Pieces 0 .. n - 1 (the top-level items, the cam entities or the blocks)
  // by write(entities, begin, end), each taking handles(i) handles. Into a
  // text sink they go in runs that threads format, each into a sink of its
  // own over its thread's block, a run's handles after those of the pieces
  // before it; into another sink in one go.
  template <class Handles, class Weight, class Write>
  void write_pieces(std::size_t n, Handles handles, Weight weight, Write write) {
    BlockWriter* const out = sink().text_block();
    if (out == nullptr) {
      write(*this, 0, n);
      return;
    }
    std::uint64_t last_handle = last_handle_;
    const auto scan = [&](std::size_t begin, std::size_t end) {
      const std::uint64_t before = last_handle;
      for (std::size_t i = begin; i < end; ++i) last_handle += handles(i);
      return before;
    };
    write_in_runs(
        threads_, {0, n}, weight, scan,
        [&] {
          return [&, entities = DxfEntities(names_, r2000_)](std::uint64_t before, std::size_t begin, std::size_t end,
                                                              BlockWriter& block) mutable {
            DxfTextSink sink(block);
            entities.start(sink, before);
            write(entities, begin, end);
          };
        },
        *out);
    last_handle_ = last_handle;
  }

  // ---- OBJECTS: the root dictionary, and the group dictionary it must hold

  void write_objects() {
    section("OBJECTS");
    sink().text(0, "DICTIONARY");
    const std::string root = owned("0");
    sink().text(100, "AcDbDictionary");
    sink().integer(281, 1);
    sink().text(3, "ACAD_GROUP");
    sink().text(350, hex(last_handle_ + 1));  // the next object
    sink().text(0, "DICTIONARY");
    owned(root);
    sink().text(100, "AcDbDictionary");
    sink().integer(281, 1);
    sink().text(0, "ENDSEC");
  }

  const Drawing& drawing_;
  const WriterThreads& threads_;
  const CamPlan* cam_;
  const Extent extent_;
  std::vector<const DrawnItem*> top_level_;  // the items written as drawn
  std::string model_space_, paper_space_;
  std::map<const Item*, std::string> block_records_;
};

}  // namespace

void write_dxf(const Model& model, const DrawingOptions& options, DxfSink& sink, std::ostream& warnings) {
  const Drawing drawing = prepare_drawing(model, options.layers, warnings);
  DxfLayerRequest layers;
  layers.drawing = &drawing;
  layers.map = &options.layer_map;
  layers.r2000 = options.dxf_version == DxfVersion::kR2000;
  if (options.dxf_profile == DxfProfile::kCam) {
    const CamPlan plan(drawing, options, warnings);
    layers.used = plan.used_layers;
    layers.mapped_visible = true;
    layers.extra = plan.drill_names;
    DxfNames names(plan_dxf_layers(layers, warnings), plan.written);
    // Beside the items' own count (a kept compound's members among them),
    // what the plan writes: a hole is a point and a circle.
    names.num_entity_handles += plan.num_handles();
    DxfWriter(drawing, names, options, sink, &plan).write();
    return;
  }
  layers.used.assign(drawing.layers.size(), true);
  std::vector<const DrawnItem*> items;
  for (const DrawnItem& d : drawing.items) items.push_back(&d);
  const DxfNames names(plan_dxf_layers(layers, warnings), items);
  DxfWriter(drawing, names, options, sink).write();
}

void write_dxf(const Model& model, const DrawingOptions& options, std::ostream& out, std::ostream& warnings) {
  DxfTextSink sink(out);
  write_dxf(model, options, sink, warnings);
  sink.flush();
}

void write_dxf(const Model& model, DxfSink& sink, std::ostream& warnings) {
  write_dxf(model, DrawingOptions{}, sink, warnings);
}

void write_dxf(const Model& model, std::ostream& out, std::ostream& warnings) {
  write_dxf(model, DrawingOptions{}, out, warnings);
}

}  // namespace mxd
