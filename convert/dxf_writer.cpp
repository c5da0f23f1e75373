/*
 * Writes a model as an R12 DXF file through a DxfSink. write_dxf has prepare_drawing choose and
 * order what is drawn, then DxfWriter works in two passes: its constructor walks the items to name
 * linetypes, text styles and blocks, and write() emits the sections, looking those names up. The
 * naming pass must be complete before anything is written, because the tables come before the
 * entities that refer to them.
 */
#include "convert/dxf_writer.h"

#include <cmath>
#include <map>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "convert/drawing.h"
#include "convert/dxf_names.h"

namespace mxd {

// Replaces the Windows-1252 degree, plus-minus and diameter signs by the codes %%d, %%p and %%c. A
// percent sign is escaped as %%% only where the next output would also start with one and the two
// could be read as a code: "50%" stays as it is, while a percent sign before a degree sign gives
// "%%%%%d".
std::string dxf_text_value(std::string_view text) {
  // The three signs are listed with '%' because their replacements begin with one.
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

constexpr double degrees_per_radian = 180.0 / 3.14159265358979323846;

// An angle in degrees, in [0, 360).
double degrees(double radians) {
  // fmod keeps the sign of its first argument, so -90 degrees stays -90 here and becomes 270
  // below.
  double d = std::fmod(radians * degrees_per_radian, 360.0);
  if (d < 0) d += 360.0;
  // A tiny negative angle plus 360 can round to 360 exactly, which is outside the range and is
  // given as 0.
  return d >= 360.0 ? 0.0 : d;
}
double normalised_degrees(double d) { return degrees(d / degrees_per_radian); }

struct Linetype {
  std::string name;
  std::string font_name;
  std::vector<double> pattern;
};

// Holds references to the drawing and the sink, so both must outlive it. Names of blocks are kept
// by the address of their item, which ties the writer to the very items it was constructed with.
class DxfWriter {
 public:
  DxfWriter(const Drawing& drawing, DxfSink& sink)
      : drawing_(drawing), sink_(sink), layer_names_(dxf_layer_names(drawing.layers)) {
    name_resources(drawing.items);
  }

  // The order of the sections matters to readers: tables define the layers, linetypes and styles,
  // blocks come before the entities that insert them, and EOF closes the file.
  void write() {
    write_header();
    write_tables();
    section("BLOCKS");
    write_blocks(drawing_.items);
    sink_.text(0, "ENDSEC");
    section("ENTITIES");
    for (const DrawnItem& d : drawing_.items) write_entity(d, false);
    sink_.text(0, "ENDSEC");
    sink_.text(0, "EOF");
  }

 private:
  // Linetypes, styles and blocks, named in model order.
  void name_resources(const std::vector<DrawnItem>& items) {
    for (const DrawnItem& d : items) {
      const Item& item = *d.item;
      const Attributes& a = item.attributes;
      // A font shared by many items is looked at once; insert reports whether its address is new.
      if (a.has(Attributes::kCurveFont) && a.curve_font && seen_fonts_.insert(a.curve_font.get()).second) {
        std::vector<double> pattern = dash_pattern(a);
        // The key is name and pattern together. Two font objects equal in both share a linetype,
        // while the same name with another pattern gets its own, such as DASHED and DASHED_2.
        auto key = std::make_pair(a.curve_font->name, pattern);
        if (!pattern.empty() && linetype_index_.count(key) == 0) {
          // The index is taken before the push_back, so it is the slot the new linetype is about
          // to fill.
          linetype_index_[key] = linetypes_.size();
          linetypes_.push_back({linetype_names_.take(a.curve_font->name, "LINETYPE"),
                                a.curve_font->name, std::move(pattern)});
        }
      }
      if (item.kind == Item::Kind::kText && !item.text->font.empty() &&
          style_names_.count(item.text->font) == 0) {
        style_names_[item.text->font] = style_taken_.take(item.text->font, "STYLE");
        style_order_.push_back(item.text->font);
      }
      if (item.kind == Item::Kind::kCompound) {
        // Each compound gets a block of its own, even when names repeat; those without a name
        // become COMPOUND, COMPOUND_2 and so on. The outer compound is named before its members
        // and so has first claim on a name.
        block_names_[&item] = block_taken_.take(a.has(Attributes::kName) ? a.name : "", "COMPOUND");
        name_resources(d.members);
      }
    }
  }

  void section(const char* name) {
    sink_.text(0, "SECTION");
    sink_.text(2, name);
  }

  void variable(const char* name) { sink_.text(9, name); }

  void write_header() {
    section("HEADER");
    variable("$ACADVER");
    // AC1009 is the version mark of R12.
    sink_.text(1, "AC1009");
    variable("$DWGCODEPAGE");
    sink_.text(3, "ANSI_1252");
    variable("$INSBASE");
    sink_.point(10, {0, 0, 0});
    const Extent& e = drawing_.extent;
    variable("$EXTMIN");
    // An empty extent has no corners to give, so the origin is written for both.
    sink_.point(10, e.empty ? Point3{0, 0, 0} : e.min);
    variable("$EXTMAX");
    sink_.point(10, e.empty ? Point3{0, 0, 0} : e.max);
    variable("$LTSCALE");
    sink_.real(40, 1.0);
    sink_.text(0, "ENDSEC");
  }

  void table(const char* name, std::size_t num_entries) {
    sink_.text(0, "TABLE");
    sink_.text(2, name);
    sink_.integer(70, static_cast<long long>(num_entries));
  }

  void write_tables() {
    section("TABLES");

    // One more than the vector holds, for CONTINUOUS, which is written first and is not in
    // linetypes_.
    table("LTYPE", linetypes_.size() + 1);
    write_linetype("CONTINUOUS", "Solid line", {});
    for (const Linetype& l : linetypes_) write_linetype(l.name, l.font_name, l.pattern);
    sink_.text(0, "ENDTAB");

    // Items without a layer go to layer "0", and their entry is looked for only at the front of
    // the list. When it is there the loop below writes "0"; otherwise it is added here, so three
    // named layers make a table of four.
    const bool has_layer_0 = !drawing_.layers.empty() && !drawing_.layers.front().key.present;
    table("LAYER", drawing_.layers.size() + (has_layer_0 ? 0 : 1));
    if (!has_layer_0) write_layer("0", true);
    for (const Layer& layer : drawing_.layers) write_layer(layer_names_.at(layer.key), layer.visible);
    sink_.text(0, "ENDTAB");

    table("STYLE", style_order_.size() + 1);
    write_style("STANDARD", "txt");
    for (const std::string& font : style_order_) write_style(style_names_.at(font), font);
    sink_.text(0, "ENDTAB");

    sink_.text(0, "ENDSEC");
  }

  // Elements: dashes positive, gaps negative, dots 0.
  void write_linetype(const std::string& name, const std::string& description,
                      const std::vector<double>& pattern) {
    double total = 0;
    // The pattern holds lengths without a sign, so their sum is the full length of one repeat. {3,
    // 1} gives 40 = 4, then 49 = 3 for the dash and 49 = -1 for the gap.
    for (double s : pattern) total += s;
    sink_.text(0, "LTYPE");
    sink_.text(2, name);
    sink_.integer(70, 0);
    sink_.text(3, description);
    sink_.integer(72, 'A');  // the one alignment that R12 knows
    sink_.integer(73, static_cast<long long>(pattern.size()));
    sink_.real(40, total);
    for (std::size_t i = 0; i < pattern.size(); ++i) sink_.real(49, i % 2 == 0 ? pattern[i] : -pattern[i]);
  }

  void write_layer(const std::string& name, bool visible) {
    sink_.text(0, "LAYER");
    sink_.text(2, name);
    sink_.integer(70, 0);
    // In DXF a negative colour number marks a layer that is switched off.
    sink_.integer(62, visible ? aci_layer_colour : -aci_layer_colour);
    sink_.text(6, "CONTINUOUS");
  }

  void write_style(const std::string& name, const std::string& font_file) {
    sink_.text(0, "STYLE");
    sink_.text(2, name);
    sink_.integer(70, 0);
    sink_.real(40, 0.0);  // no fixed height: each text has its own
    sink_.real(41, 1.0);
    sink_.real(50, 0.0);
    sink_.integer(71, 0);
    sink_.real(42, 2.5);
    sink_.text(3, font_file);
    sink_.text(4, "");
  }

  // Nested compounds first, so that a block is defined before a block that
  // inserts it.
  void write_blocks(const std::vector<DrawnItem>& items) {
    for (const DrawnItem& d : items) {
      if (d.item->kind != Item::Kind::kCompound) continue;
      write_blocks(d.members);
      // name_resources has visited the same items, so the name is there; at() would throw for a
      // compound it had not seen.
      const std::string& name = block_names_.at(d.item);
      sink_.text(0, "BLOCK");
      sink_.text(8, "0");
      sink_.text(2, name);
      sink_.integer(70, 0);
      // The base point is the origin and so is the point of each INSERT, so members are written in
      // their own coordinates and end up where they were.
      sink_.point(10, {0, 0, 0});
      sink_.text(3, name);
      for (const DrawnItem& member : d.members) write_entity(member, true);
      sink_.text(0, "ENDBLK");
      sink_.text(8, "0");
    }
  }

  // Begins an entity with the tags that all kinds share, so it comes before any tag of the
  // entity's own. The layer of every item must be among the drawing's layers, or at() throws.
  void common(const char* type, const Attributes& a) {
    sink_.text(0, type);
    sink_.text(8, layer_names_.at(layer_of(a)));
    // An item without a curve font gets no linetype tag and takes its layer's.
    if (a.has(Attributes::kCurveFont) && a.curve_font) sink_.text(6, linetype_of(a));
    const int colour = aci_colour(a);
    // Colour by layer is the default in DXF and is left out.
    if (colour != aci_bylayer) sink_.integer(62, colour);
  }

  // Items share their font with the model, so its linetype is found once per font.
  const std::string& linetype_of(const Attributes& a) {
    static const std::string continuous("CONTINUOUS");
    // The entry starts as CONTINUOUS and is kept so for a font without a pattern. The string is
    // static because the map keeps its address.
    auto [at, added] = linetype_of_font_.try_emplace(a.curve_font.get(), &continuous);
    if (added) {
      const std::vector<double> pattern = dash_pattern(a);
      // The pattern is worked out from the first item met with this font and stands for the rest,
      // so dash_pattern must depend on the font alone. at() finds the entry because name_resources
      // made it from the same name and pattern.
      if (!pattern.empty()) at->second = &linetypes_[linetype_index_.at({a.curve_font->name, pattern})].name;
    }
    return *at->second;
  }

  // Writes one item, a compound as a reference to its block. in_block matters only to curves. Text
  // and curve are dereferenced, so the drawing must hold no item that lacks its content.
  void write_entity(const DrawnItem& d, bool in_block) {
    const Item& item = *d.item;
    const Attributes& a = item.attributes;
    switch (item.kind) {
      case Item::Kind::kCompound:
        common("INSERT", a);
        sink_.text(2, block_names_.at(&item));
        sink_.point(10, {0, 0, 0});
        break;
      case Item::Kind::kText:
        write_text(a, *item.text);
        break;
      case Item::Kind::kCurve:
        write_curve(a, *item.curve, in_block);
        break;
    }
  }

  void write_text(const Attributes& a, const Text& t) {
    const TextFrame frame = text_frame(t);
    common("TEXT", a);
    sink_.point(10, t.origin);
    sink_.real(40, t.height);
    sink_.text(1, dxf_text_value(t.string));
    const double rotation = degrees(frame.angle);
    // A rotation of 0 is the default and is not written.
    if (rotation != 0) sink_.real(50, rotation);
    sink_.text(7, t.font.empty() ? std::string("STANDARD") : style_names_.at(t.font));
    if (frame.mirrored) sink_.integer(71, 4);  // upside down: mirrored about the baseline
  }

  void write_curve(const Attributes& a, const Curve& c, bool in_block) {
    switch (c.type) {
      case Curve::Type::kLine:
        write_segments(a, {c.start, c.end});
        break;
      case Curve::Type::kCircle:
      case Curve::Type::kArc: {
        const double sweep = c.type == Curve::Type::kCircle ? two_pi : arc_sweep(c);
        // A full turn must be a CIRCLE: as an ARC its start and end angles would be equal and say
        // nothing of the sweep.
        const bool full = sweep >= two_pi;
        common(full ? "CIRCLE" : "ARC", a);
        sink_.point(10, c.centre);
        sink_.real(40, c.radius);
        if (!full) {
          const double start = degrees(c.start_angle);
          sink_.real(50, start);
          // The end is brought back below 360: a start of 350 with a sweep of 20 ends at 10, which
          // DXF reads counterclockwise across 0.
          sink_.real(51, normalised_degrees(start + sweep * degrees_per_radian));
        }
        break;
      }
      case Curve::Type::kPolyline:
        if (in_block)
          write_segments(a, c.points);
        else
          write_polyline(a, c.points);
        break;
    }
  }

  // ezdxf (0.18) leaves an ownerless SEQEND behind for every POLYLINE that
  // it loads from a block, and its audit deletes it as a fix; so in a block a
  // polyline is written as the LINEs of its segments.
  void write_segments(const Attributes& a, const std::vector<Point3>& points) {
    // Starts at the second point, so three points give two LINEs, and none or one give nothing.
    for (std::size_t i = 1; i < points.size(); ++i) {
      common("LINE", a);
      sink_.point(10, points[i - 1]);
      sink_.point(11, points[i]);
    }
  }

  // Writes a 2D polyline when all points have exactly the same z, and a 3D one otherwise. The list
  // must not be empty, since its first point gives the elevation.
  void write_polyline(const Attributes& a, const std::vector<Point3>& points) {
    bool flat = true;
    for (const Point3& p : points) flat = flat && p[2] == points.front()[2];
    common("POLYLINE", a);
    sink_.integer(66, 1);  // vertices follow
    sink_.point(10, {0, 0, flat ? points.front()[2] : 0});
    // Flag 8 marks a 3D polyline, and each of its vertices then needs flag 32.
    sink_.integer(70, flat ? 0 : 8);
    // Width belongs to 2D polylines only, so a 3D one loses it. The two tags are the default start
    // and end widths.
    if (flat && a.has(Attributes::kLineWidth) && a.line_width > 0) {
      sink_.real(40, a.line_width);
      sink_.real(41, a.line_width);
    }
    const std::string& layer = layer_names_.at(layer_of(a));
    for (const Point3& p : points) {
      sink_.text(0, "VERTEX");
      sink_.text(8, layer);
      sink_.point(10, p);
      if (!flat) sink_.integer(70, 32);
    }
    // Ends the run of vertices that flag 66 announced.
    sink_.text(0, "SEQEND");
    sink_.text(8, layer);
  }

  const Drawing& drawing_;
  DxfSink& sink_;
  std::map<LayerKey, std::string> layer_names_;

  // Must not grow after the constructor, because linetype_of_font_ keeps pointers to the names in
  // it.
  std::vector<Linetype> linetypes_;
  std::map<std::pair<std::string, std::vector<double>>, std::size_t> linetype_index_;
  std::unordered_map<const CurveFont*, const std::string*> linetype_of_font_;
  std::unordered_set<const CurveFont*> seen_fonts_;  // items share the model's fonts
  // Reserved names are given in capitals, as take compares them with names already raised to
  // capitals.
  R12Names linetype_names_{{"CONTINUOUS", "BYLAYER", "BYBLOCK"}};

  std::map<std::string, std::string> style_names_;
  // Keeps the fonts in the order met, so the STYLE table does not come out in the map's
  // alphabetical order.
  std::vector<std::string> style_order_;
  R12Names style_taken_{{"STANDARD"}};

  // Keyed by item and not by name, as several compounds may share a name.
  std::map<const Item*, std::string> block_names_;
  R12Names block_taken_{{"$MODEL_SPACE", "$PAPER_SPACE"}};
};

}  // namespace

void write_dxf(const Model& model, const DrawingOptions& options, DxfSink& sink, std::ostream& warnings) {
  // Kept in a local because the writer refers to it until write() returns.
  const Drawing drawing = prepare_drawing(model, options.layers, warnings);
  DxfWriter(drawing, sink).write();
}

void write_dxf(const Model& model, const DrawingOptions& options, std::ostream& out, std::ostream& warnings) {
  DxfTextSink sink(out);
  write_dxf(model, options, sink, warnings);
  // Hands over the last tags before returning; the destructor's own flush then finds an empty
  // buffer.
  sink.flush();
}

void write_dxf(const Model& model, DxfSink& sink, std::ostream& warnings) {
  write_dxf(model, DrawingOptions{}, sink, warnings);
}

void write_dxf(const Model& model, std::ostream& out, std::ostream& warnings) {
  write_dxf(model, DrawingOptions{}, out, warnings);
}

}  // namespace mxd
