#include "convert/formats/dxf/dxf_names.h"

#include <algorithm>
#include <utility>

namespace mxd {

std::string r12_name(std::string_view cp1252_name) {
  std::string name;
  name.reserve(std::min(cp1252_name.size(), r12_name_max_chars));
  for (char c : cp1252_name.substr(0, r12_name_max_chars)) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '_' || c == '-';
    name += allowed ? c : '_';
  }
  return name;
}

R12Names::R12Names(const std::set<std::string>& reserved) : taken_(reserved.begin(), reserved.end()) {}

std::string R12Names::take(std::string_view wanted, std::string_view fallback) {
  std::string base = r12_name(wanted);
  if (base.empty()) base = r12_name(fallback);
  std::string name = base;
  for (int n = 2; taken_.count(name) != 0; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    name = base.substr(0, r12_name_max_chars - suffix.size()) + suffix;
  }
  taken_.insert(name);
  return name;
}

std::string_view standard_linetype_name(const std::vector<double>& pattern) {
  if (pattern.empty() || pattern.size() % 2 != 0) return {};
  std::vector<double> dashes;
  for (std::size_t i = 0; i < pattern.size(); i += 2) {
    if (!(pattern[i + 1] > 0)) return {};
    dashes.push_back(pattern[i]);
  }
  // A pattern said twice over is the same shape.
  for (std::size_t period = 1; period < dashes.size(); ++period) {
    if (dashes.size() % period != 0) continue;
    bool repeats = true;
    for (std::size_t i = period; i < dashes.size() && repeats; ++i) repeats = dashes[i] == dashes[i - period];
    if (repeats) {
      dashes.resize(period);
      break;
    }
  }
  const auto longest = std::max_element(dashes.begin(), dashes.end());
  const auto others_shorter = [&] {
    for (auto d = dashes.begin(); d != dashes.end(); ++d)
      if (d != longest && !(*d < *longest)) return false;
    return true;
  };
  switch (dashes.size()) {
    case 1: return *longest > 0 ? "DASHED" : "DOT";
    case 2: return others_shorter() ? "CENTER" : "";
    case 3: return others_shorter() ? "DIVIDE" : "";
    default: return {};
  }
}

std::map<LayerKey, std::string> dxf_layer_names(const std::vector<Layer>& layers) {
  std::map<LayerKey, std::string> names;
  R12Names taken({"0"});
  for (const Layer& layer : layers) {
    const LayerKey& key = layer.key;
    names[key] = key.present ? taken.take(key.name, "LAYER_" + std::to_string(key.number)) : "0";
  }
  return names;
}

}  // namespace mxd
