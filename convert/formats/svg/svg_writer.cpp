#include "convert/formats/svg/svg_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <set>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/text/block_writer.h"
#include "convert/drawing/drawing.h"
#include "convert/text/encoding.h"
#include "convert/text/numbers.h"
#include "convert/formats/ordered_chunks.h"
#include "support/ut_huge_pages.h"

namespace mxd {
namespace {

CoordinateText num(double v) { return coordinate_text(v); }

constexpr const char* inkscape_namespace = "http://www.inkscape.org/namespaces/inkscape";
constexpr const char* sodipodi_namespace = "http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd";

// CSS font-family: DejaVu Sans, whose capitals the font size is made for,
// then the file's font; quotes and backslashes would end the quoted name,
// so they are dropped.
std::string font_family(const std::string& font) {
  std::string name;
  for (char c : font)
    if (c != '\'' && c != '\\') name += c;
  const std::string first = std::string("'") + text_font_family + "', ";
  return name.empty() ? first + "sans-serif" : first + "'" + name + "', sans-serif";
}

// Elements, one after the other, into the block it is given: what a thread
// formats. The caches only save work; the bytes do not depend on them.
class SvgElements {
 public:
  explicit SvgElements(const Drawing& drawing) : drawing_(drawing) {}

  // Curves in a row share one flipped group; a run of items cut out of a
  // longer one says whether the item before it was a curve, and whether the
  // group is closed after its last.
  template <class It>
  void write_items(BlockWriter& out, It begin, It end, bool members, bool flipped_before = false,
                   bool closes = true) {
    out_ = &out;
    write_run(begin, end, members, flipped_before, closes);
  }

 private:
  BlockWriter& out() { return *out_; }

  static const DrawnItem& drawn(const DrawnItem* d) { return *d; }
  static const DrawnItem& drawn(const DrawnItem& d) { return d; }

  template <class It>
  void write_run(It begin, It end, bool members, bool flipped, bool closes) {
    for (It at = begin; at != end; ++at) {
      const DrawnItem& d = drawn(*at);
      const bool curve = d.item->kind == Item::Kind::kCurve;
      if (curve && !flipped) out() << "<g transform=\"scale(1 -1)\" fill=\"none\">\n";
      if (!curve && flipped) out() << "</g>\n";
      flipped = curve;
      const bool hidden = members && !drawing_.layers[d.layer].visible;
      switch (d.item->kind) {
        case Item::Kind::kCurve: write_curve(*d.item, hidden); break;
        case Item::Kind::kText: write_text(*d.item, hidden); break;
        case Item::Kind::kCompound: write_compound(d, hidden); break;
      }
    }
    if (flipped && closes) out() << "</g>\n";
  }

  void write_compound(const DrawnItem& d, bool hidden) {
    const Item& item = *d.item;
    out() << "<g class=\"compound\" data-class=\"";
    append_xml_escaped(out(), item.compound_class);
    out() << '"';
    common(item, hidden);
    out() << ">\n";
    write_run(d.members.begin(), d.members.end(), true, false, true);
    out() << "</g>\n";
  }

  void common(const Item& item, bool hidden) {
    if (item.attributes.has(Attributes::kName)) {
      out() << " data-name=\"";
      append_xml_escaped(out(), item.attributes.name);
      out() << '"';
    }
    if (hidden) out() << " display=\"none\"";
  }

  // The stroke's attributes, made once for each colour, width and font.
  const std::string& stroke_text(const Attributes& a) {
    return strokes_.of(a, [&] {
      const std::string_view colour = svg_colour(a);
      const double width = line_width_of(a);
      std::string text;
      text.append(" stroke=\"").append(colour).append("\" stroke-width=\"").append(num(width)).append("\"");
      std::vector<double> pattern = dash_pattern(a);
      give_dots_length(pattern, width);
      if (!pattern.empty()) {
        text += " stroke-dasharray=\"";
        for (std::size_t i = 0; i < pattern.size(); ++i) text.append(i ? " " : "").append(num(pattern[i]));
        text += '"';
      }
      return text;
    });
  }

  void stroke(const Item& item, bool hidden) {
    out() << stroke_text(item.attributes);
    common(item, hidden);
    out() << "/>\n";
  }

  // Literal text and coordinates into room the caller took in the block.
  static char* put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }
  static char* put(char* p, double v) { return p + format_coordinate_to(p, v); }

  // An element's geometry goes into the block in one piece.
  void write_curve(const Item& item, bool hidden) {
    const Curve& c = *item.curve();
    switch (c.type) {
      case Curve::Type::kLine: {
        char* const start = out().room(4 * real_text_bytes + 32);
        char* p = put(start, "<line x1=\"");
        p = put(put(p, c.start[0]), "\" y1=\"");
        p = put(put(p, c.start[1]), "\" x2=\"");
        p = put(put(p, c.end[0]), "\" y2=\"");
        p = put(put(p, c.end[1]), "\"");
        out().wrote(static_cast<std::size_t>(p - start));
        break;
      }
      case Curve::Type::kCircle:
      case Curve::Type::kArc: {
        const double sweep = c.type == Curve::Type::kCircle ? two_pi : arc_sweep(c);
        if (sweep >= two_pi) {
          char* const start = out().room(3 * real_text_bytes + 32);
          char* p = put(start, "<circle cx=\"");
          p = put(put(p, c.centre[0]), "\" cy=\"");
          p = put(put(p, c.centre[1]), "\" r=\"");
          p = put(put(p, c.radius), "\"");
          out().wrote(static_cast<std::size_t>(p - start));
          break;
        }
        // Two halves, each at most half a turn: no large-arc flag to get
        // wrong, and an arc of nearly a full turn keeps distinct end points.
        char* const start = out().room(10 * real_text_bytes + 48);
        char* p = on_circle(put(start, "<path d=\"M"), c, c.start_angle);
        for (double along : {0.5, 1.0}) {
          p = put(put(p, " A"), c.radius);
          p = put(put(put(p, " "), c.radius), " 0 0 1 ");
          p = on_circle(p, c, c.start_angle + along * sweep);
        }
        p = put(p, "\"");
        out().wrote(static_cast<std::size_t>(p - start));
        break;
      }
      case Curve::Type::kPolyline:
        out() << "<polyline points=\"";
        for (std::size_t i = 0; i < c.points.size(); ++i) {
          char* const start = out().room(2 * real_text_bytes + 2);
          char* p = start;
          if (i) *p++ = ' ';
          p = put(put(p, c.points[i][0]), ",");
          p = put(p, c.points[i][1]);
          out().wrote(static_cast<std::size_t>(p - start));
        }
        out() << '"';
        break;
    }
    stroke(item, hidden);
  }

  static char* on_circle(char* p, const Curve& c, double angle) {
    p = put(put(p, c.centre[0] + c.radius * std::cos(angle)), " ");
    return put(p, c.centre[1] + c.radius * std::sin(angle));
  }

  // The font-family value, escaped, and the weight, once for each font.
  const std::string& font_text(const SharedText& font) {
    auto [at, added] = fonts_.try_emplace(font.data());
    if (added) {
      at->second = xml_escaped(font_family(font));
      if (bold_font(font)) at->second += "\" font-weight=\"bold";
    }
    return at->second;
  }

  // A glyph point (gx, gy) of SVG text space (y down) lies at
  // origin + gx * baseline - gy * up in the model, and the model's y is
  // flipped outside the curve groups. The capitals are as high as the
  // text's height.
  void write_text(const Item& item, bool hidden) {
    const Text& t = *item.text();
    const TextFrame f = text_frame(t);
    out() << "<text transform=\"matrix(" << num(f.ux) << ' ' << num(-f.uy) << ' ' << num(-f.vx) << ' '
         << num(f.vy) << ' ' << num(t.origin[0]) << ' ' << num(-t.origin[1]) << ")\" font-size=\""
         << num(t.height / cap_height_per_em) << "\" font-family=\"" << font_text(t.font) << "\" fill=\""
         << svg_colour(item.attributes) << '"';
    if (t.width > 0) out() << " textLength=\"" << num(t.width) << "\" lengthAdjust=\"spacingAndGlyphs\"";
    out() << " xml:space=\"preserve\"";
    common(item, hidden);
    out() << '>';
    append_xml_escaped(out(), t.string);
    out() << "</text>\n";
  }

  const Drawing& drawing_;
  BlockWriter* out_ = nullptr;
  StrokeTexts strokes_;
  // By the address of the font name's text, which the model's items share
  // and which lives as long as the model: the font-family value, and the
  // weight when it is bold.
  std::unordered_map<const char*, std::string> fonts_;
};

class SvgWriter {
 public:
  SvgWriter(const Drawing& drawing, const WriterThreads& threads, std::ostream& out)
      : drawing_(drawing), threads_(threads), out_(out) {}

  void write(const Model& model) {
    const Extent& e = drawing_.extent;
    const double min_x = e.empty ? 0 : e.min[0], max_x = e.empty ? 0 : e.max[0];
    const double min_y = e.empty ? 0 : e.min[1], max_y = e.empty ? 0 : e.max[1];
    const double margin = std::max(0.05 * std::max(max_x - min_x, max_y - min_y), 1.0);
    const double x = min_x - margin, y = -(max_y + margin);
    const double width = max_x - min_x + 2 * margin, height = max_y - min_y + 2 * margin;

    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"" << inkscape_namespace
         << "\" xmlns:sodipodi=\"" << sodipodi_namespace << "\" version=\"1.1\" width=\"" << num(width) << "mm\" height=\"" << num(height) << "mm\" viewBox=\""
         << num(x) << ' ' << num(y) << ' ' << num(width) << ' ' << num(height)
         << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n"
         << "<title>";
    append_xml_escaped_utf8(out_, utf8_from_file_name(model.input));
    out_ << "</title>\n";
    // The top-level items by layer, in model order within each: counted,
    // then placed.
    const std::vector<DrawnItem>& items = drawing_.items;
    std::vector<std::size_t> layer_start(drawing_.layers.size() + 1, 0);
    for (const DrawnItem& d : items) ++layer_start[d.layer + 1];
    for (std::size_t i = 1; i < layer_start.size(); ++i) layer_start[i] += layer_start[i - 1];
    name_layers(layer_start);
    // Inkscape draws into its current layer, by default the last one: the
    // first layer shown is the one to draw on. The white sheet sits in a
    // locked layer of its own, under the drawing.
    std::size_t current = drawing_.layers.size();
    for (std::size_t l = 0; l < drawing_.layers.size() && current == drawing_.layers.size(); ++l)
      if (layer_start[l + 1] > layer_start[l] && drawing_.layers[l].visible) current = l;
    out_ << "<sodipodi:namedview id=\"view\"";
    if (current < drawing_.layers.size()) out_ << " inkscape:current-layer=\"" << layer_ids_[current] << '"';
    out_ << "/>\n"
         << "<g id=\"sheet\" inkscape:groupmode=\"layer\" inkscape:label=\"sheet\" sodipodi:insensitive=\"true\">\n"
         << "<rect class=\"sheet\" x=\"" << num(x) << "\" y=\"" << num(y) << "\" width=\"" << num(width)
         << "\" height=\"" << num(height) << "\" fill=\"#FFFFFF\"/>\n"
         << "</g>\n";
    std::vector<const DrawnItem*> by_layer;
    ut_reserve_on_huge_pages(by_layer, items.size());
    by_layer.resize(items.size());
    {
      std::vector<std::size_t> next(layer_start.begin(), layer_start.end() - 1);
      for (const DrawnItem& d : items) by_layer[next[d.layer]++] = &d;
    }
    // Each layer's items in runs that threads format: a layer's head goes
    // with its first run, its end with its last.
    const DrawnItem* const* all = by_layer.data();
    std::size_t layer = 0;
    const auto scan = [&](std::size_t begin, std::size_t end) {
      while (layer_start[layer + 1] <= begin) ++layer;  // a layer without top-level items has no runs
      RunStart start;
      if (begin == layer_start[layer])
        start.head = layer_head(drawing_.layers[layer], layer_ids_[layer]);
      else
        start.flipped_before = all[begin - 1]->item->kind == Item::Kind::kCurve;
      start.closes_layer = end == layer_start[layer + 1];
      return start;
    };
    write_in_runs(
        threads_, layer_start, [&](std::size_t k) { return output_weight(*all[k]); }, scan,
        [&] {
          return [&, elements = SvgElements(drawing_)](const RunStart& start, std::size_t begin, std::size_t end,
                                                       BlockWriter& out) mutable {
            out << start.head;
            elements.write_items(out, all + begin, all + end, false, start.flipped_before, start.closes_layer);
            if (start.closes_layer) out << "</g>\n";
          };
        },
        out_);
    out_ << "</svg>\n";
  }

 private:
  // What a run of a layer's items takes from the runs before it.
  struct RunStart {
    std::string head;             // the layer's, when the run is its first
    bool flipped_before = false;  // the item before it is a curve, in an open flipped group
    bool closes_layer = false;    // the run is the layer's last
  };

  // Each layer with top-level items gets a group with an id of its own:
  // layers of one number and different names are layer-3, layer-3-2.
  void name_layers(const std::vector<std::size_t>& layer_start) {
    std::set<std::string> ids;
    layer_ids_.assign(drawing_.layers.size(), {});
    for (std::size_t l = 0; l < drawing_.layers.size(); ++l) {
      if (layer_start[l + 1] == layer_start[l]) continue;
      const LayerKey& key = drawing_.layers[l].key;
      const std::string base = key.present ? "layer-" + std::to_string(key.number) : "layer-none";
      std::string id = base;
      for (int n = 2; !ids.insert(id).second; ++n) id = base + "-" + std::to_string(n);
      layer_ids_[l] = id;
    }
  }

  // Inkscape lists a group as a layer when it says so and sits at the top
  // or in another layer; --export-id picks it by its id.
  std::string layer_head(const Layer& layer, const std::string& id) {
    std::ostringstream head;
    BlockWriter out(head);
    out << "<g id=\"" << id << "\" class=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"";
    if (!layer.key.present)
      out << "(no layer)";
    else if (layer.key.name.empty())
      out << layer.key.number;
    else
      append_xml_escaped(out, layer.key.name);
    out << '"';
    if (layer.key.present) {
      out << " data-layer-number=\"" << layer.key.number << "\" data-layer-name=\"";
      append_xml_escaped(out, layer.key.name);
      out << '"';
    }
    if (!layer.visible) out << " display=\"none\"";
    out << ">\n";
    out.flush();
    return head.str();
  }

  const Drawing& drawing_;
  const WriterThreads& threads_;
  BlockWriter out_;
  std::vector<std::string> layer_ids_;  // by the drawing's layer index; empty for a layer without a group
};

}  // namespace

void write_svg(const Model& model, const DrawingOptions& options, std::ostream& out, std::ostream& warnings) {
  const Drawing drawing = prepare_drawing(model, options.layers, warnings);
  SvgWriter(drawing, options.writing, out).write(model);
}

void write_svg(const Model& model, std::ostream& out, std::ostream& warnings) {
  write_svg(model, DrawingOptions{}, out, warnings);
}

}  // namespace mxd
