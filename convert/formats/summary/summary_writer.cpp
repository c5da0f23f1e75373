#include "convert/formats/summary/summary_writer.h"

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/drawing/drawing.h"
#include "convert/model/import.h"
#include "convert/text/encoding.h"
#include "convert/text/terminal_text.h"

namespace mxd {
namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

struct LayerUse {
  std::size_t num_items = 0;
  bool seen_visible = false;
  bool seen_hidden = false;
  void add(const LayerUse& other) {
    num_items += other.num_items;
    seen_visible = seen_visible || other.seen_visible;
    seen_hidden = seen_hidden || other.seen_hidden;
  }
};

// A layer as items carry it: its number and the shared text of its name.
// Items of one import share the text of a name, so its address tells the
// layers apart without comparing names; the tally holds a share of each
// text, so an address cannot come back with another name, and equal names
// behind two texts are joined when the summary is written.
struct LayerRef {
  bool present;
  int number;
  const std::string* name;
  bool operator==(const LayerRef& other) const {
    return present == other.present && number == other.number && name == other.name;
  }
};
struct LayerRefHash {
  std::size_t operator()(const LayerRef& r) const {
    return std::hash<const void*>()(r.name) ^ (static_cast<std::size_t>(r.number) * 0x9E3779B97F4A7C15u) ^ r.present;
  }
};

}  // namespace

class SummaryWriter::Tally {
 public:
  void add(const Item& item) {
    ++num_items;
    const char* kind = "compound";
    if (item.kind == Item::Kind::kCurve) {
      ++num_curves;
      kind = "curve";
      if (item.curve()) ++num_by_curve_type[static_cast<std::size_t>(item.curve()->type)];
    } else if (item.kind == Item::Kind::kText) {
      ++num_texts;
      kind = "text";
    } else {
      ++num_compounds;
    }
    if (item.status != 0) failed.push_back({kind, display_name(item)});
    const Attributes& a = item.attributes;
    LayerUse& use = layer_use(a);
    ++use.num_items;
    if (a.has(Attributes::kVisible)) (a.visible ? use.seen_visible : use.seen_hidden) = true;
    for (const Item& member : item.members()) add(member);
  }

  void write(const Model& model, std::ostream& out) const {
    out << "input: " << escaped_for_terminal(utf8_from_file_name(model.input)) << '\n'
        << "read: " << (model.read ? "yes" : "no") << '\n'
        << "items: " << num_items << " (" << counted(num_curves, "curve", "curves") << ", "
        << counted(num_texts, "text", "texts") << ", " << counted(num_compounds, "compound", "compounds") << "; "
        << num_top_level << " at the top level)\n";
    bool any_curve = false;
    for (std::size_t n : num_by_curve_type) any_curve = any_curve || n > 0;
    if (any_curve) {
      static const char* const names[][2] = {
          {"line", "lines"}, {"circle", "circles"}, {"arc", "arcs"}, {"polyline", "polylines"}};
      out << "  curves:";
      const char* separator = " ";
      for (std::size_t type = 0; type < num_by_curve_type.size(); ++type) {
        if (num_by_curve_type[type] == 0) continue;
        out << separator << counted(num_by_curve_type[type], names[type][0], names[type][1]);
        separator = ", ";
      }
      out << '\n';
    }
    out << "failed: " << failed.size();
    if (!failed.empty()) {
      // By the reason the plug-in's error about each gives.
      const auto reasons = failure_reasons(model.messages);
      FailureCounts counts;
      for (const FailedItem& f : failed) {
        const auto found = reasons.find(f.name);
        count_failure(counts, found != reasons.end() ? *found->second : failure_without_message());
      }
      out << " (" << failure_counts_text(counts) << ')';
    }
    out << '\n';
    for (const FailedItem& f : failed) out << "  " << f.kind << ' ' << escaped_for_terminal(f.name) << '\n';

    std::map<LayerKey, LayerUse> layers;
    for (const auto& [ref, entry] : by_ref) layers[{ref.present, ref.number, entry.name}].add(entry.use);
    out << "layers: " << layers.size() << '\n';
    for (const auto& [key, use] : layers) {
      out << "  ";
      if (key.present)
        out << key.number << ' ' << escaped_for_terminal(utf8_from_cp1252(key.name));
      else
        out << "(no layer)";
      out << ": " << counted(use.num_items, "item", "items");
      if (use.seen_hidden && !use.seen_visible) out << ", not visible";
      out << '\n';
    }

    std::size_t num_output = 0;
    for (const Message& m : model.messages) num_output += m.channel == "output";
    out << "messages: " << model.messages.size() << " (" << num_output << " output, "
        << model.messages.size() - num_output << " error)\n";
    // Identical ones once, with their count, where the first came.
    std::vector<std::pair<const Message*, std::size_t>> shown;
    std::unordered_map<std::string_view, std::size_t> shown_at[2];  // output, error
    for (const Message& m : model.messages) {
      auto [at, added] = shown_at[m.channel == "output" ? 0 : 1].try_emplace(m.text, shown.size());
      if (added) shown.emplace_back(&m, 0);
      ++shown[at->second].second;
    }
    for (const auto& [m, n] : shown) {
      std::string text = utf8_from_file_name(m->text);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      out << "  " << utf8_from_cp1252(m->channel) << ": " << escaped_for_terminal(text);
      if (n > 1) out << " (" << n << " times)";
      out << '\n';
    }
  }

  std::size_t num_top_level = 0;

 private:
  LayerUse& layer_use(const Attributes& a) {
    const LayerRef ref{a.has(Attributes::kLayer), a.has(Attributes::kLayer) ? a.layer_number : 0,
                       a.has(Attributes::kLayer) ? &a.layer_name.str() : nullptr};
    // Most items are on the layer of the item before, or one of a few.
    if (last_ != nullptr && last_ref_ == ref) return *last_;
    auto [at, added] = by_ref.try_emplace(ref);
    if (added && ref.present) at->second.name = a.layer_name;
    last_ref_ = ref;
    last_ = &at->second.use;
    return *last_;
  }

  struct LayerEntry {
    SharedText name;
    LayerUse use;
  };

  std::size_t num_items = 0;
  std::size_t num_curves = 0, num_texts = 0, num_compounds = 0;
  std::array<std::size_t, 4> num_by_curve_type{};
  struct FailedItem {
    const char* kind;
    std::string name;  // display_name()
  };
  std::vector<FailedItem> failed;
  std::unordered_map<LayerRef, LayerEntry, LayerRefHash> by_ref;  // nodes stay put
  LayerRef last_ref_{};
  LayerUse* last_ = nullptr;
};

SummaryWriter::SummaryWriter(std::ostream& out) : out_(out), tally_(std::make_unique<Tally>()) {}
SummaryWriter::~SummaryWriter() = default;

void SummaryWriter::begin(const Model&) {}

void SummaryWriter::item(const Item& item) {
  ++tally_->num_top_level;
  tally_->add(item);
}

void SummaryWriter::end(const Model& model) { tally_->write(model, out_); }

void write_summary(const Model& model, std::ostream& out) {
  SummaryWriter writer(out);
  writer.begin(model);
  for (const Item& item : model.items) writer.item(item);
  writer.end(model);
}

}  // namespace mxd
