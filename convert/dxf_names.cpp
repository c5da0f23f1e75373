/*
 * Makes names that R12 accepts and keeps them unique. r12_name does the spelling, R12Names
 * remembers what it has handed out, and dxf_layer_names runs a drawing's layers through both.
 */
#include "convert/dxf_names.h"

#include <utility>

namespace mxd {

std::string r12_name(std::string_view cp1252_name) {
  std::string name;
  for (char c : cp1252_name.substr(0, r12_name_max_chars)) {
    // Only ASCII letters are raised; "Wall é" becomes "WALL__".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '_' || c == '-';
    name += allowed ? c : '_';
  }
  return name;
}

R12Names::R12Names(std::set<std::string> reserved) : taken_(std::move(reserved)) {}

std::string R12Names::take(std::string_view wanted, std::string_view fallback) {
  std::string base = r12_name(wanted);
  if (base.empty()) base = r12_name(fallback);
  std::string name = base;
  for (int n = 2; taken_.count(name) != 0; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // The base is cut to make room for the suffix, so a second "WALL" becomes "WALL_2" and a long
    // name keeps within the limit.
    name = base.substr(0, r12_name_max_chars - suffix.size()) + suffix;
  }
  taken_.insert(name);
  return name;
}

std::map<LayerKey, std::string> dxf_layer_names(const std::vector<Layer>& layers) {
  std::map<LayerKey, std::string> names;
  // "0" is reserved for items without a layer.
  R12Names taken({"0"});
  for (const Layer& layer : layers) {
    const LayerKey& key = layer.key;
    names[key] = key.present ? taken.take(key.name, "LAYER_" + std::to_string(key.number)) : "0";
  }
  return names;
}

}  // namespace mxd
