// The items of a model counted as the summary and a batch's report give
// them: every item, compound members too, by kind and by curve type, and
// the items on each layer. A drawing has millions of items, so a layer seen
// before is found without comparing its name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "convert/drawing/drawing.h"
#include "convert/model/model.h"

namespace mxd {

struct ItemCounts {
  std::uint64_t num_curves = 0, num_texts = 0, num_compounds = 0;
  // The curves with geometry by Curve::Type (line, circle, arc, polyline):
  // a failed curve has none, so these may add up to fewer than num_curves.
  std::array<std::uint64_t, 4> num_by_curve_type{};
};

// The counts as reports and the manifest name them, in this order: curves,
// texts, compounds, lines, circles, arcs, polylines.
constexpr std::size_t num_named_counts = 7;
extern const char* const count_names[num_named_counts];
std::array<std::uint64_t, num_named_counts> named_counts(const ItemCounts& counts);
ItemCounts counts_of_named(const std::array<std::uint64_t, num_named_counts>& named);

// A layer and what is on it, in a model's terms: its name in Windows-1252.
struct LayerCount {
  LayerKey key;
  std::uint64_t num_items = 0;
  // What its items say of it; neither when none says.
  bool seen_visible = false;
  bool seen_hidden = false;
};

class ItemTally {
 public:
  // Counts `item` alone; the caller walks its members.
  void add(const Item& item);

  std::uint64_t num_items() const { return num_items_; }
  const ItemCounts& counts() const { return counts_; }
  // Sorted by key; the same name behind two texts is one layer.
  std::vector<LayerCount> layers() const;

 private:
  // A layer as items carry it: its number and the shared text of its name.
  // Items of one import share the text of a name, so its address tells the
  // layers apart; the tally holds a share of each text, so an address
  // cannot come back with another name.
  struct LayerRef {
    bool present;
    int number;
    const std::string* name;
    bool operator==(const LayerRef& other) const {
      return present == other.present && number == other.number && name == other.name;
    }
  };
  struct LayerRefHash {
    std::size_t operator()(const LayerRef& r) const;
  };
  LayerCount& layer_of_item(const Attributes& a);

  std::uint64_t num_items_ = 0;
  ItemCounts counts_;
  std::unordered_map<LayerRef, LayerCount, LayerRefHash> by_ref_;  // nodes stay put
  LayerRef last_ref_{};
  LayerCount* last_ = nullptr;
};

}  // namespace mxd
