/*
 * Counts items one at a time by kind, curve type and layer, and converts the counts to and from a
 * flat array in the order of count_names. ItemTally::add finds an item's layer through
 * layer_of_item, which keys on the address of the name's text, and layers() later joins the
 * entries whose keys are equal.
 */
#include "convert/drawing/item_tally.h"

#include <functional>
#include <map>

namespace mxd {

const char* const count_names[num_named_counts] = {"curves", "texts",   "compounds", "lines",
                                                   "circles", "arcs",  "polylines"};

std::array<std::uint64_t, num_named_counts> named_counts(const ItemCounts& c) {
  const auto& t = c.num_by_curve_type;
  // The order must match count_names and counts_of_named: three kinds first, then the four curve
  // types from index 3 on.
  return {c.num_curves, c.num_texts, c.num_compounds, t[0], t[1], t[2], t[3]};
}

ItemCounts counts_of_named(const std::array<std::uint64_t, num_named_counts>& n) {
  ItemCounts c;
  c.num_curves = n[0];
  c.num_texts = n[1];
  c.num_compounds = n[2];
  for (std::size_t i = 0; i < c.num_by_curve_type.size(); ++i) c.num_by_curve_type[i] = n[3 + i];
  return c;
}

std::size_t ItemTally::LayerRefHash::operator()(const LayerRef& r) const {
  // Uses the same three fields as operator==, so equal refs hash alike; the product spreads small
  // layer numbers over the high bits.
  return std::hash<const void*>()(r.name) ^ (static_cast<std::size_t>(r.number) * 0x9E3779B97F4A7C15u) ^ r.present;
}

void ItemTally::add(const Item& item) {
  ++num_items_;
  if (item.kind == Item::Kind::kCurve) {
    ++counts_.num_curves;
    // A curve without geometry is counted as a curve but under no type.
    if (item.curve()) ++counts_.num_by_curve_type[static_cast<std::size_t>(item.curve()->type)];
  } else if (item.kind == Item::Kind::kText) {
    ++counts_.num_texts;
  } else {
    ++counts_.num_compounds;
  }
  const Attributes& a = item.attributes;
  LayerCount& layer = layer_of_item(a);
  ++layer.num_items;
  // Items that disagree set both flags, and an item that says nothing sets neither.
  if (a.has(Attributes::kVisible)) (a.visible ? layer.seen_visible : layer.seen_hidden) = true;
}

LayerCount& ItemTally::layer_of_item(const Attributes& a) {
  const bool present = a.has(Attributes::kLayer);
  // Items without a layer all get the same ref, with number 0 and a null name.
  const LayerRef ref{present, present ? a.layer_number : 0, present ? &a.layer_name.str() : nullptr};
  // Most items are on the layer of the item before, or one of a few.
  if (last_ != nullptr && last_ref_ == ref) return *last_;
  auto [at, added] = by_ref_.try_emplace(ref);
  if (added) at->second.key = layer_of(a);
  last_ref_ = ref;
  // The pointer stays valid when the map grows, since an unordered_map does not move its elements
  // on a rehash.
  last_ = &at->second;
  return *last_;
}

std::vector<LayerCount> ItemTally::layers() const {
  std::map<LayerKey, LayerCount> joined;
  for (const auto& [ref, layer] : by_ref_) {
    // Two refs with equal keys, of 3 and 4 items, become one layer of 7. The std::map also gives
    // the sorted order.
    LayerCount& j = joined[layer.key];
    j.key = layer.key;
    j.num_items += layer.num_items;
    j.seen_visible = j.seen_visible || layer.seen_visible;
    j.seen_hidden = j.seen_hidden || layer.seen_hidden;
  }
  std::vector<LayerCount> sorted;
  sorted.reserve(joined.size());
  for (auto& [key, layer] : joined) sorted.push_back(std::move(layer));
  return sorted;
}

}  // namespace mxd
