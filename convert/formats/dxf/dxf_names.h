// Table names for DXF R12, which allows A-Z, 0-9, $, _ and - and at most 31
// characters.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <iosfwd>
#include <vector>

#include "convert/drawing/drawing.h"

namespace mxd {

constexpr std::size_t r12_name_max_chars = 31;

// Letters are upper-cased, every other character outside the set (spaces and
// Windows-1252 letters too) becomes '_', and the result is cut to 31.
std::string r12_name(std::string_view cp1252_name);

// Hands out names that differ from each other and from the reserved ones.
// A name already taken gets the first free suffix _2, _3, ... (the base
// shortened to keep 31 characters), so the result depends only on the order
// of the requests.
class R12Names {
 public:
  explicit R12Names(const std::set<std::string>& reserved = {});
  // `wanted` mapped by r12_name; `fallback` when that leaves nothing.
  std::string take(std::string_view wanted, std::string_view fallback);

 private:
  std::unordered_set<std::string> taken_;  // a drawing may have a name per compound
};

// The standard linetype name that CAD programs know a dash pattern's shape
// by (some draw their own pattern for a name and ignore the file's): one
// dash DASHED, one dot DOT, a dash with a dot or a shorter dash CENTER (the
// chain line that marks centres), a dash with two dots or shorter dashes
// DIVIDE. Every gap must be open. Empty for any other shape, and for solid.
std::string_view standard_linetype_name(const std::vector<double>& pattern);

// The DXF name of every layer: the one that is not present is "0"; the
// others are taken in key order, so a layer's name does not depend on the
// order of the items. A layer without a usable name is called LAYER_<number>.
std::map<LayerKey, std::string> dxf_layer_names(const std::vector<Layer>& layers);

// A DXF 2000 name: every character DXF forbids in a table name (< > / \ "
// : ; ? * | = ` and the controls) becomes '_', cut to 255 characters.
std::string r2000_name(std::string_view cp1252_name);

struct DxfLayerEntry {
  std::string name;
  bool visible = true;
  int colour = 7;
};

// The LAYER table and the layer of each of the drawing's layers.
struct DxfLayerPlan {
  std::vector<std::string> names;    // by the drawing's layer index
  std::vector<DxfLayerEntry> table;  // "0" first, then as the drawing's layers first use them, then `extra`
};

struct DxfLayerRequest {
  const Drawing* drawing = nullptr;
  std::vector<bool> used;                         // by layer index; an unused layer is not in the table
  const std::vector<LayerMapEntry>* map = nullptr;
  bool r2000 = false;
  bool mapped_visible = false;                    // a mapped layer is switched on (the cam profile)
  std::vector<std::string> extra;                 // layers of the writer's own, last
};

// A layer the map names gets the map's name (in the version's characters)
// and colour; the others are named as dxf_layer_names names them, apart
// from the mapped and extra names. Layers that get one name are one layer,
// visible when any of them is. Warns of a map line that names no layer of
// the drawing, and of a name the version cannot write as given.
DxfLayerPlan plan_dxf_layers(const DxfLayerRequest& request, std::ostream& warnings);
// Which of the drawing's layers a line of `map` names.
std::vector<bool> mapped_layers(const Drawing& drawing, const std::vector<LayerMapEntry>& map);

}  // namespace mxd
