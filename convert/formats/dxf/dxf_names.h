// Table names for DXF R12, which allows A-Z, 0-9, $, _ and - and at most 31
// characters.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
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

}  // namespace mxd
