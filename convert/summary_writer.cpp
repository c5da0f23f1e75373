/*
 * Reduces a model to a few lines of plain text. One recursive walk over the item tree fills a
 * Tally, and the printing works from that, apart from what the model holds directly, such as the
 * input name and the messages. Layers and curve types sit in ordered maps, so their lines come out
 * in key order whatever the order of the items.
 */
#include "convert/summary_writer.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "convert/drawing.h"
#include "convert/encoding.h"

namespace mxd {
namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

struct LayerUse {
  std::size_t num_items = 0;
  bool seen_visible = false;
  bool seen_hidden = false;
};

struct Tally {
  std::size_t num_items = 0;
  std::size_t num_curves = 0, num_texts = 0, num_compounds = 0;
  std::map<Curve::Type, std::size_t> num_by_curve_type;
  std::vector<std::string> failed;
  std::map<LayerKey, LayerUse> layers;

  // A parent is recorded before its members, so a failed compound is listed ahead of the failed
  // items inside it.
  void add(ItemRange items) {
    for (const Item& item : items) {
      ++num_items;
      const char* kind = "compound";
      if (item.kind == Item::Kind::kCurve) {
        ++num_curves;
        kind = "curve";
        // A curve item without curve data still counts as a curve but has no type, so the counts
        // by type can add up to less than the curves.
        if (item.curve) ++num_by_curve_type[item.curve->type];
      } else if (item.kind == Item::Kind::kText) {
        ++num_texts;
        kind = "text";
      } else {
        ++num_compounds;
      }
      if (item.status != 0) failed.push_back(std::string(kind) + ' ' + display_name(item));
      const Attributes& a = item.attributes;
      LayerUse& use = layers[layer_of(a)];
      ++use.num_items;
      // An item that does not state its visibility sets neither flag.
      if (a.has(Attributes::kVisible)) (a.visible ? use.seen_visible : use.seen_hidden) = true;
      add(item.members);
    }
  }
};

}  // namespace

void write_summary(const Model& model, std::ostream& out) {
  Tally tally;
  tally.add(model.items);

  out << "input: " << utf8_from_cp1252(model.input) << '\n'
      << "read: " << (model.read ? "yes" : "no") << '\n'
      << "items: " << tally.num_items << " (" << counted(tally.num_curves, "curve", "curves") << ", "
      << counted(tally.num_texts, "text", "texts") << ", "
      << counted(tally.num_compounds, "compound", "compounds") << "; "
      << model.items.size() << " at the top level)\n";
  if (!tally.num_by_curve_type.empty()) {
    // Indexed by the value of Curve::Type: the rows must follow that enum's order, and a new type
    // needs a row.
    static const char* const names[][2] = {
        {"line", "lines"}, {"circle", "circles"}, {"arc", "arcs"}, {"polyline", "polylines"}};
    out << "  curves:";
    const char* separator = " ";
    for (const auto& [type, n] : tally.num_by_curve_type) {
      const auto& name = names[static_cast<int>(type)];
      out << separator << counted(n, name[0], name[1]);
      separator = ", ";
    }
    out << '\n';
  }
  out << "failed: " << tally.failed.size() << '\n';
  for (const std::string& f : tally.failed) out << "  " << f << '\n';

  out << "layers: " << tally.layers.size() << '\n';
  for (const auto& [key, use] : tally.layers) {
    out << "  ";
    if (key.present)
      out << key.number << ' ' << utf8_from_cp1252(key.name);
    else
      out << "(no layer)";
    out << ": " << counted(use.num_items, "item", "items");
    // One visible item is enough to drop the remark, however many hidden ones share the layer.
    if (use.seen_hidden && !use.seen_visible) out << ", not visible";
    out << '\n';
  }

  std::size_t num_output = 0;
  // Messages of any channel but "output" fall into the error count.
  for (const Message& m : model.messages) num_output += m.channel == "output";
  out << "messages: " << model.messages.size() << " (" << num_output << " output, "
      << model.messages.size() - num_output << " error)\n";
  for (const Message& m : model.messages) {
    std::string text = utf8_from_cp1252(m.text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    out << "  " << utf8_from_cp1252(m.channel) << ": " << text << '\n';
  }
}

}  // namespace mxd
