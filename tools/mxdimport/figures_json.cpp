/*
 * Writes a drawing's figures as JSON values under keys the caller has already written; names and
 * numbers are paired by index, as in extent_keys and extent_values, so the two orders must change
 * together.
 */
#include "figures_json.h"

namespace mxd {

const char* const extent_keys[4] = {"min_x", "min_y", "max_x", "max_y"};

std::array<double, 4> extent_values(const PlaneExtent& e) { return {e.min_x, e.min_y, e.max_x, e.max_y}; }

void put_counts(JsonEmitter& json, const ItemCounts& counts) {
  json.begin_object(JsonLayout::kOneLine);
  // named_counts and count_names share one order, so index i gives both a number and its key.
  const auto named = named_counts(counts);
  for (std::size_t i = 0; i < named.size(); ++i) {
    json.key(count_names[i]);
    json.integer(named[i]);
  }
  json.end_object();
}

void put_layers(JsonEmitter& json, const std::vector<LayerCount>& layers) {
  json.begin_array(JsonLayout::kOneLine);
  for (const LayerCount& l : layers) {
    json.begin_object(JsonLayout::kOneLine);
    json.key("number");
    // Presence is asked, not the number, so a layer numbered 0 goes out as 0 and not as null.
    if (l.key.present)
      json.integer(l.key.number);
    else
      json.null();
    json.key("name");
    if (l.key.present)
      json.string(l.key.name);
    else
      json.null();
    json.key("items");
    json.integer(l.num_items);
    json.end_object();
  }
  json.end_array();
}

void put_extent(JsonEmitter& json, const std::optional<PlaneExtent>& extent) {
  if (!extent) return json.null();
  json.begin_object(JsonLayout::kOneLine);
  const std::array<double, 4> values = extent_values(*extent);
  for (std::size_t i = 0; i < values.size(); ++i) {
    json.key(extent_keys[i]);
    json.real(values[i]);
  }
  json.end_object();
}

}  // namespace mxd
