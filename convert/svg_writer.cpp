/*
 * Draws a model as one SVG document in a single pass. prepare_drawing first settles the extent,
 * the layers and the items to draw; SvgWriter then writes a white sheet around the extent and one
 * group per layer that has top-level items, in the drawing's layer order. The model's y axis
 * points up and SVG's points down, so curves go into groups that flip y, while each text carries a
 * matrix of its own that keeps its glyphs from being mirrored. Compounds nest, and their members
 * go through the same item writer as the top level.
 */
#include "convert/svg_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "convert/block_writer.h"
#include "convert/drawing.h"
#include "convert/encoding.h"
#include "convert/numbers.h"

namespace mxd {
namespace {

CoordinateText num(double v) { return coordinate_text(v); }

constexpr double dot_dash_per_width = 1e-3;
constexpr const char* inkscape_namespace = "http://www.inkscape.org/namespaces/inkscape";

// CSS font-family with the file's font first; quotes and backslashes would
// end the quoted name, so they are dropped.
std::string font_family(const std::string& font) {
  std::string name;
  for (char c : font)
    if (c != '\'' && c != '\\') name += c;
  // A name left empty falls back to the generic family alone. O'Neil gives 'ONeil', sans-serif;
  // the caller still has to escape the result for XML.
  return name.empty() ? "sans-serif" : "'" + name + "', sans-serif";
}

// One writer makes one document, since the ids already used are never cleared. It keeps a
// reference to the drawing, which must outlive it.
class SvgWriter {
 public:
  SvgWriter(const Drawing& drawing, std::ostream& out) : drawing_(drawing), out_(out) {}

  void write(const Model& model) {
    const Extent& e = drawing_.extent;
    const double min_x = e.empty ? 0 : e.min[0], max_x = e.empty ? 0 : e.max[0];
    const double min_y = e.empty ? 0 : e.min[1], max_y = e.empty ? 0 : e.max[1];
    // The margin is a twentieth of the longer side, but at least 1, so an empty or single-point
    // drawing still gets a sheet of 2 by 2. The top edge max_y becomes the smallest y once
    // flipped: an extent of 0 to 100 by 0 to 40 gives margin 5, x -5, y -45, width 110 and height
    // 50.
    const double margin = std::max(0.05 * std::max(max_x - min_x, max_y - min_y), 1.0);
    const double x = min_x - margin, y = -(max_y + margin);
    const double width = max_x - min_x + 2 * margin, height = max_y - min_y + 2 * margin;

    // The size in mm and the viewBox use the same numbers, so one unit of the drawing is one
    // millimetre on the sheet.
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"" << inkscape_namespace
         << "\" version=\"1.1\" width=\"" << num(width) << "mm\" height=\"" << num(height) << "mm\" viewBox=\""
         << num(x) << ' ' << num(y) << ' ' << num(width) << ' ' << num(height)
         << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n"
         << "<title>" << xml_escaped(model.input) << "</title>\n"
         << "<rect class=\"sheet\" x=\"" << num(x) << "\" y=\"" << num(y) << "\" width=\"" << num(width)
         << "\" height=\"" << num(height) << "\" fill=\"#FFFFFF\"/>\n";
    // Each item's layer is looked up once, not once per layer.
    std::map<LayerKey, std::vector<const DrawnItem*>> by_layer;
    for (const DrawnItem& d : drawing_.items) by_layer[layer_of(d.item->attributes)].push_back(&d);
    for (const Layer& layer : drawing_.layers) {
      auto items = by_layer.find(layer.key);
      if (items != by_layer.end()) write_layer(layer, items->second);  // else used by compound members only
    }
    out_ << "</svg>\n";
  }

 private:
  // Inkscape lists a group as a layer when it says so and sits at the top
  // or in another layer; --export-id picks it by its id.
  void write_layer(const Layer& layer, const std::vector<const DrawnItem*>& items) {
    const std::string base = layer.key.present ? "layer-" + std::to_string(layer.key.number) : "layer-none";
    std::string id = base;
    // Layers may share a number and differ in name, while ids must be unique in the document: a
    // second layer 3 becomes layer-3-2, a third layer-3-3.
    for (int n = 2; !ids_.insert(id).second; ++n) id = base + "-" + std::to_string(n);
    const std::string label = !layer.key.present    ? std::string("(no layer)")
                              : layer.key.name.empty() ? std::to_string(layer.key.number)
                                                       : xml_escaped(layer.key.name);
    out_ << "<g id=\"" << id << "\" class=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"" << label << '"';
    if (layer.key.present)
      out_ << " data-layer-number=\"" << layer.key.number << "\" data-layer-name=\""
           << xml_escaped(layer.key.name) << '"';
    if (!layer.visible) out_ << " display=\"none\"";
    out_ << ">\n";
    // Top-level items carry no display of their own, because the layer's group hides them all at
    // once.
    write_items(items, false);
    out_ << "</g>\n";
  }

  // Curves in a row share one flipped group.
  void write_items(const std::vector<const DrawnItem*>& items, bool members) {
    // True while a flipped group is open. Curve, curve, text, curve gives a group of two, the text
    // outside it, then a second group; the painting order of the items is kept.
    bool flipped = false;
    for (const DrawnItem* d : items) {
      const bool curve = d->item->kind == Item::Kind::kCurve;
      if (curve && !flipped) out_ << "<g transform=\"scale(1 -1)\" fill=\"none\">\n";
      if (!curve && flipped) out_ << "</g>\n";
      flipped = curve;
      // A member may be on another layer than the compound it is written in, so the group around
      // it says nothing of the member's own layer and the member must be hidden by itself.
      const bool hidden = members && !drawing_.layer_visible(layer_of(d->item->attributes));
      switch (d->item->kind) {
        case Item::Kind::kCurve: write_curve(*d->item, hidden); break;
        case Item::Kind::kText: write_text(*d->item, hidden); break;
        case Item::Kind::kCompound: write_compound(*d, hidden); break;
      }
    }
    if (flipped) out_ << "</g>\n";
  }

  void write_compound(const DrawnItem& d, bool hidden) {
    const Item& item = *d.item;
    out_ << "<g class=\"compound\" data-class=\"" << xml_escaped(item.compound_class) << '"';
    common(item, hidden);
    out_ << ">\n";
    std::vector<const DrawnItem*> members;
    for (const DrawnItem& m : d.members) members.push_back(&m);
    // write_items closes any curve group before it comes to a compound, so members start unflipped
    // and open their own flipped groups; inside an open one they would be flipped twice.
    write_items(members, true);
    out_ << "</g>\n";
  }

  void common(const Item& item, bool hidden) {
    if (item.attributes.has(Attributes::kName))
      out_ << " data-name=\"" << xml_escaped(item.attributes.name) << '"';
    if (hidden) out_ << " display=\"none\"";
  }

  // Finishes the element write_curve left open: it adds the last attributes and the closing slash,
  // so nothing can be added to the tag after it.
  void stroke(const Item& item, bool hidden) {
    const Attributes& a = item.attributes;
    const double width = line_width_of(a);
    out_ << " stroke=\"" << svg_colour(a) << "\" stroke-width=\"" << num(width) << '"';
    const std::vector<double> pattern = dash_pattern(a);
    if (!pattern.empty()) {
      out_ << " stroke-dasharray=\"";
      // Even positions are dashes and odd ones gaps, so only a zero dash is replaced: with width
      // 0.5, the pattern 2, 1, 0, 1 is written with 0.0005 as its third length.
      for (std::size_t i = 0; i < pattern.size(); ++i) {
        // librsvg drops a zero dash inside a longer pattern; a thousandth of
        // the width makes the same dot with the round caps, in every renderer.
        const double length = i % 2 == 0 && pattern[i] == 0 ? width * dot_dash_per_width : pattern[i];
        out_ << (i ? " " : "") << num(length);
      }
      out_ << '"';
    }
    common(item, hidden);
    out_ << "/>\n";
  }

  void write_curve(const Item& item, bool hidden) {
    // The item must hold a curve here; its kind alone does not give one.
    const Curve& c = *item.curve;
    switch (c.type) {
      case Curve::Type::kLine:
        out_ << "<line x1=\"" << num(c.start[0]) << "\" y1=\"" << num(c.start[1]) << "\" x2=\""
             << num(c.end[0]) << "\" y2=\"" << num(c.end[1]) << '"';
        break;
      case Curve::Type::kCircle:
      case Curve::Type::kArc: {
        const double sweep = c.type == Curve::Type::kCircle ? two_pi : arc_sweep(c);
        // An SVG arc whose end points coincide is not drawn, so an arc of a full turn is written
        // as a circle too.
        if (sweep >= two_pi) {
          out_ << "<circle cx=\"" << num(c.centre[0]) << "\" cy=\"" << num(c.centre[1]) << "\" r=\""
               << num(c.radius) << '"';
          break;
        }
        // Two halves, each at most half a turn: no large-arc flag to get
        // wrong, and an arc of nearly a full turn keeps distinct end points.
        out_ << "<path d=\"M" << on_circle(c, c.start_angle);
        // The sweep flag 1 follows increasing angles, which the flipped group shows as
        // counter-clockwise. Radius 10 about the origin, from angle 0 over three quarters of a
        // turn, goes from (10, 0) by way of about (-7.07, 7.07) to (0, -10).
        for (double along : {0.5, 1.0})
          out_ << " A" << num(c.radius) << ' ' << num(c.radius) << " 0 0 1 "
               << on_circle(c, c.start_angle + along * sweep);
        out_ << '"';
        break;
      }
      case Curve::Type::kPolyline:
        out_ << "<polyline points=\"";
        for (std::size_t i = 0; i < c.points.size(); ++i)
          out_ << (i ? " " : "") << num(c.points[i][0]) << ',' << num(c.points[i][1]);
        out_ << '"';
        break;
    }
    stroke(item, hidden);
  }

  static std::string on_circle(const Curve& c, double angle) {
    std::string xy(num(c.centre[0] + c.radius * std::cos(angle)));
    return xy.append(1, ' ').append(num(c.centre[1] + c.radius * std::sin(angle)));
  }

  // A glyph point (gx, gy) of SVG text space (y down) lies at
  // origin + gx * baseline - gy * up in the model, and the model's y is
  // flipped outside the curve groups.
  void write_text(const Item& item, bool hidden) {
    const Text& t = *item.text;
    const TextFrame f = text_frame(t);
    // The columns are the images of gx and gy with y negated. For text running straight up,
    // baseline (0, 1) and up (-1, 0), the matrix starts 0 -1 1 0, so a step along the text lowers
    // y and climbs the sheet.
    out_ << "<text transform=\"matrix(" << num(f.ux) << ' ' << num(-f.uy) << ' ' << num(-f.vx) << ' '
         << num(f.vy) << ' ' << num(t.origin[0]) << ' ' << num(-t.origin[1]) << ")\" font-size=\""
         << num(t.height) << "\" font-family=\"" << xml_escaped(font_family(t.font)) << "\" fill=\""
         << svg_colour(item.attributes) << '"';
    // Without a positive width the text keeps the renderer's own length; with one, glyphs and gaps
    // are stretched to fit it.
    if (t.width > 0) out_ << " textLength=\"" << num(t.width) << "\" lengthAdjust=\"spacingAndGlyphs\"";
    out_ << " xml:space=\"preserve\"";
    common(item, hidden);
    out_ << '>' << xml_escaped(t.string) << "</text>\n";
  }

  const Drawing& drawing_;
  BlockWriter out_;
  std::set<std::string> ids_;
};

}  // namespace

void write_svg(const Model& model, const DrawingOptions& options, std::ostream& out, std::ostream& warnings) {
  // Warnings come from this step alone, before any SVG is written.
  const Drawing drawing = prepare_drawing(model, options.layers, warnings);
  SvgWriter(drawing, out).write(model);
}

void write_svg(const Model& model, std::ostream& out, std::ostream& warnings) {
  write_svg(model, DrawingOptions{}, out, warnings);
}

}  // namespace mxd
