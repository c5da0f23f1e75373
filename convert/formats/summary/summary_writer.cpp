/*
 * Counts a model's items as they are handed over and prints a plain text report at the end.
 * write_summary shows the order of calls: begin, item for each top-level item, then end, which
 * does the writing. The counts and failures gather in Tally, while the messages and the input's
 * name are read from the model given to end. Texts from the model are brought to UTF-8 where
 * needed and escaped for the terminal before printing.
 */
#include "convert/formats/summary/summary_writer.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "convert/drawing/drawing.h"
#include "convert/drawing/item_tally.h"
#include "convert/model/import.h"
#include "convert/text/encoding.h"
#include "convert/text/terminal_text.h"

namespace mxd {
namespace {

// Only 1 takes the singular, so zero reads "0 curves".
std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

class SummaryWriter::Tally {
 public:
  // Calls itself for the members, so items nested at any depth are counted and their failures
  // listed, a compound before its members. The top level is counted in SummaryWriter::item
  // instead, as this cannot tell the levels apart.
  void add(const Item& item) {
    items.add(item);
    const char* kind = item.kind == Item::Kind::kCurve ? "curve" : item.kind == Item::Kind::kText ? "text" : "compound";
    if (item.status != 0) failed.push_back({kind, display_name(item)});
    for (const Item& member : item.members()) add(member);
  }

  void write(const Model& model, std::ostream& out) const {
    const ItemCounts& c = items.counts();
    out << "input: " << escaped_for_terminal(utf8_from_file_name(model.input)) << '\n'
        << "read: " << (model.read ? "yes" : "no") << '\n'
        << "items: " << items.num_items() << " (" << counted(c.num_curves, "curve", "curves") << ", "
        << counted(c.num_texts, "text", "texts") << ", " << counted(c.num_compounds, "compound", "compounds") << "; "
        << num_top_level << " at the top level)\n";
    bool any_curve = false;
    for (std::uint64_t n : c.num_by_curve_type) any_curve = any_curve || n > 0;
    if (any_curve) {
      // Indexed by curve type, in step with num_by_curve_type; a type added there needs a row
      // here.
      static const char* const names[][2] = {
          {"line", "lines"}, {"circle", "circles"}, {"arc", "arcs"}, {"polyline", "polylines"}};
      out << "  curves:";
      const char* separator = " ";
      for (std::size_t type = 0; type < c.num_by_curve_type.size(); ++type) {
        if (c.num_by_curve_type[type] == 0) continue;
        out << separator << counted(c.num_by_curve_type[type], names[type][0], names[type][1]);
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
        // Matched by display name, so failed items of the same name are given the same reason. One
        // that no message names is still counted, under failure_without_message().
        const auto found = reasons.find(f.name);
        count_failure(counts, found != reasons.end() ? *found->second : failure_without_message());
      }
      out << " (" << failure_counts_text(counts) << ')';
    }
    out << '\n';
    for (const FailedItem& f : failed) out << "  " << f.kind << ' ' << escaped_for_terminal(f.name) << '\n';

    const std::vector<LayerCount> layers = items.layers();
    out << "layers: " << layers.size() << '\n';
    for (const LayerCount& layer : layers) {
      out << "  ";
      if (layer.key.present)
        out << layer.key.number << ' ' << escaped_for_terminal(utf8_from_cp1252(layer.key.name));
      else
        out << "(no layer)";
      out << ": " << counted(layer.num_items, "item", "items");
      // A layer seen both hidden and visible is not marked.
      if (layer.seen_hidden && !layer.seen_visible) out << ", not visible";
      out << '\n';
    }

    std::size_t num_output = 0;
    // Adds 1 for each message on the "output" channel; whatever is on another channel counts as an
    // error.
    for (const Message& m : model.messages) num_output += m.channel == "output";
    out << "messages: " << model.messages.size() << " (" << num_output << " output, "
        << model.messages.size() - num_output << " error)\n";
    // Identical ones once, with their count, where the first came.
    std::vector<std::pair<const Message*, std::size_t>> shown;
    // The keys are views of the texts in model.messages, which must stay unchanged while the maps
    // are in use.
    std::unordered_map<std::string_view, std::size_t> shown_at[2];  // output, error
    for (const Message& m : model.messages) {
      // Offers the index that a new entry would get; a text seen before keeps its old one. Output
      // messages A, B, A leave A with 2 and B with 1, in that order. The same text as output and
      // as error stays two entries.
      auto [at, added] = shown_at[m.channel == "output" ? 0 : 1].try_emplace(m.text, shown.size());
      if (added) shown.emplace_back(&m, 0);
      ++shown[at->second].second;
    }
    for (const auto& [m, n] : shown) {
      // Line ends are trimmed for display only: texts that differ just in a trailing newline were
      // counted apart above.
      std::string text = utf8_from_file_name(m->text);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      out << "  " << utf8_from_cp1252(m->channel) << ": " << escaped_for_terminal(text);
      if (n > 1) out << " (" << n << " times)";
      out << '\n';
    }
  }

  std::size_t num_top_level = 0;

 private:
  ItemTally items;
  struct FailedItem {
    const char* kind;
    std::string name;  // display_name()
  };
  std::vector<FailedItem> failed;
};

SummaryWriter::SummaryWriter(std::ostream& out) : out_(out), tally_(std::make_unique<Tally>()) {}
// Defined here, where Tally is complete, because unique_ptr needs the whole type to delete it.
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
