// What a drawing holds (DrawingFigures) in JSON, as the report and the
// manifest both give it: the counts by kind as one object, the layers as
// [{"number": 3, "name": "WALLS", "items": 12}] (the name in UTF-8; both
// null for the items without a layer), the extent as {"min_x": ..,
// "min_y": .., "max_x": .., "max_y": ..} or null.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "convert/text/json_emitter.h"
#include "worker_result.h"

namespace mxd {

extern const char* const extent_keys[4];
std::array<double, 4> extent_values(const PlaneExtent& extent);  // in the order of extent_keys

void put_counts(JsonEmitter& json, const ItemCounts& counts);
void put_layers(JsonEmitter& json, const std::vector<LayerCount>& layers);
void put_extent(JsonEmitter& json, const std::optional<PlaneExtent>& extent);

}  // namespace mxd
