/*
 * Settles what layers and linetypes are called in a DXF file and which layers its table lists. For
 * a plan, the drawing's layers are first matched against the user's layer map; the map's names are
 * then fixed and reserved, and the remaining layers draw theirs from an R12Names that avoids them.
 * Only after that is the table built, from the layers in use, with layers of one name merged into
 * one entry. Results are indexed like the drawing's layers, so callers must keep that order.
 */
#include "convert/formats/dxf/dxf_names.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "convert/text/encoding.h"

namespace mxd {

// Works byte for byte, so cutting the input first also bounds the result: "Bohr 5" becomes
// "BOHR_5". Different inputs can give one name; R12Names sorts that out.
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

// Reserved names are compared as they stand, without r12_name, so a lower-case one would block
// nothing.
R12Names::R12Names(const std::set<std::string>& reserved) : taken_(reserved.begin(), reserved.end()) {}

std::string R12Names::take(std::string_view wanted, std::string_view fallback) {
  std::string base = r12_name(wanted);
  if (base.empty()) base = r12_name(fallback);
  std::string name = base;
  for (int n = 2; taken_.count(name) != 0; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // Built from the base each time, so _3 replaces _2 instead of following it. A base of 31
    // characters keeps 29 before "_2" and 28 before "_10".
    name = base.substr(0, r12_name_max_chars - suffix.size()) + suffix;
  }
  taken_.insert(name);
  return name;
}

std::string_view standard_linetype_name(const std::vector<double>& pattern) {
  // Entries alternate between dash and gap, so an odd count has no gap for its last dash.
  if (pattern.empty() || pattern.size() % 2 != 0) return {};
  std::vector<double> dashes;
  for (std::size_t i = 0; i < pattern.size(); i += 2) {
    // Written as a negation so that a NaN gap is refused along with zero and negative ones.
    if (!(pattern[i + 1] > 0)) return {};
    dashes.push_back(pattern[i]);
  }
  // A pattern said twice over is the same shape.
  for (std::size_t period = 1; period < dashes.size(); ++period) {
    // Only a period that divides the count can fill the pattern whole. Dashes 6, 0, 6, 0 fail at
    // period 1 and shrink to 6, 0 at period 2, which makes them CENTER.
    if (dashes.size() % period != 0) continue;
    bool repeats = true;
    for (std::size_t i = period; i < dashes.size() && repeats; ++i) repeats = dashes[i] == dashes[i - period];
    if (repeats) {
      dashes.resize(period);
      break;
    }
  }
  const auto longest = std::max_element(dashes.begin(), dashes.end());
  // Strictly shorter, so a second dash of the greatest length spoils the shape: 6, 6, 0 gets no
  // name, 6, 0, 0 is DIVIDE.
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

namespace {
std::string next_layer_name(R12Names& taken, const LayerKey& key) {
  return key.present ? taken.take(key.name, "LAYER_" + std::to_string(key.number)) : "0";
}
}  // namespace

std::map<LayerKey, std::string> dxf_layer_names(const std::vector<Layer>& layers) {
  std::map<LayerKey, std::string> names;
  // With "0" reserved, a layer that is itself named "0" becomes "0_2" and stays apart from the
  // entities without a layer.
  R12Names taken({"0"});
  for (const Layer& layer : layers) names[layer.key] = next_layer_name(taken, layer.key);
  return names;
}

std::string r2000_name(std::string_view cp1252_name) {
  std::string name(cp1252_name.substr(0, 255));
  for (char& c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || std::string_view("<>/\\\":;?*|=`").find(c) != std::string_view::npos) c = '_';
  }
  return name;
}

namespace {

// The map's UTF-8 name in Windows-1252, a character it lacks as '_'.
std::string cp1252_name(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t from = i;
    // Steps over a malformed byte, which the loop could otherwise stay on for ever.
    if (!well_formed_utf8(utf8, i)) ++i;
    const std::optional<std::string> c = cp1252_from_utf8(utf8.substr(from, i - from));
    out += c ? *c : std::string("_");
  }
  return out;
}

// For each of the drawing's layers, the index of its map line, or nothing. `tokens` must come in
// empty: it is filled in map order, so that a token's index is also its line's index in `map`.
std::vector<std::optional<std::size_t>> map_lines_of(const Drawing& drawing, const std::vector<LayerMapEntry>& map,
                                                     std::vector<LayerToken>& tokens) {
  for (const LayerMapEntry& e : map) tokens.push_back(e.layer);
  const LayerTokens matcher(tokens);
  std::vector<std::optional<std::size_t>> lines;
  for (const Layer& l : drawing.layers) lines.push_back(matcher.first_match(l.key));
  return lines;
}

}  // namespace

std::vector<bool> mapped_layers(const Drawing& drawing, const std::vector<LayerMapEntry>& map) {
  std::vector<LayerToken> tokens;
  std::vector<bool> mapped;
  for (const std::optional<std::size_t>& line : map_lines_of(drawing, map, tokens)) mapped.push_back(line.has_value());
  return mapped;
}

DxfLayerPlan plan_dxf_layers(const DxfLayerRequest& request, std::ostream& warnings) {
  const Drawing& drawing = *request.drawing;
  static const std::vector<LayerMapEntry> no_map;
  const std::vector<LayerMapEntry>& map = request.map != nullptr ? *request.map : no_map;
  std::vector<LayerToken> tokens;
  const std::vector<std::optional<std::size_t>> line_of = map_lines_of(drawing, map, tokens);

  std::vector<LayerKey> keys;
  for (const Layer& l : drawing.layers) keys.push_back(l.key);
  // These layers count only for the warning below; they get no name and no table entry.
  for (const Layer& l : drawing.failed_only_layers) keys.push_back(l.key);
  for (std::size_t i : LayerTokens(tokens).unmatched(keys)) {
    const LayerToken& t = map[i].layer;
    warnings << "warning: layer map line " << map[i].line << ": no layer "
             << (t.number ? std::to_string(*t.number) : "named '" + t.name + "'") << " in the drawing\n";
  }

  // The map's names first: the others keep clear of them.
  std::vector<std::string> map_names;
  std::set<std::string> reserved{"0"};
  for (const LayerMapEntry& e : map) {
    const std::string wanted = cp1252_name(e.dxf_name);
    std::string name = request.r2000 ? r2000_name(wanted) : r12_name(wanted);
    // A map name that comes out empty puts its layers on layer 0.
    if (name.empty()) name = "0";
    map_names.push_back(name);
    reserved.insert(name);
    bool used = false;
    // Only a line that some used layer takes its name from is worth a warning. Comparing addresses
    // works because `e` refers into `map` itself; a layer beyond the end of `used` counts as
    // unused.
    for (std::size_t k = 0; k < line_of.size() && !used; ++k)
      used = line_of[k] && &map[*line_of[k]] == &e && k < request.used.size() && request.used[k];
    if (used && name != e.dxf_name)
      warnings << "warning: layer map line " << e.line << ": DXF layer '" << e.dxf_name << "' is written as '"
               << utf8_from_cp1252(name) << "'"
               << (request.r2000 ? "" : " (DXF R12 names are A-Z, 0-9, $, _ and -, at most 31)") << "\n";
  }
  for (const std::string& e : request.extra) reserved.insert(e);

  DxfLayerPlan plan;
  R12Names taken(reserved);
  for (std::size_t k = 0; k < drawing.layers.size(); ++k) {
    // Mapped names bypass `taken`, so two layers mapped to one name share it without a suffix.
    // Unused layers are named too, which keeps the names independent of what is drawn.
    plan.names.push_back(line_of[k] ? map_names[*line_of[k]] : next_layer_name(taken, drawing.layers[k].key));
  }

  // Finds or adds the entry for a name. A new one starts hidden, so that any visible layer can
  // switch it on. The reference lasts only until the next call, as push_back may move the table.
  const auto entry = [&](const std::string& name) -> DxfLayerEntry& {
    for (DxfLayerEntry& e : plan.table)
      if (e.name == name) return e;
    plan.table.push_back({name, false, 7});
    return plan.table.back();
  };
  entry("0").visible = true;
  bool layer_0_used = false;
  for (std::size_t k = 0; k < drawing.layers.size(); ++k) {
    if (k >= request.used.size() || !request.used[k]) continue;
    DxfLayerEntry& e = entry(plan.names[k]);
    if (plan.names[k] == "0" && !layer_0_used) {
      // Layer 0 stands in the table anyway; its own items say whether it shows.
      e.visible = false;
      layer_0_used = true;
    }
    const bool mapped = line_of[k].has_value();
    e.visible = e.visible || drawing.layers[k].visible || (mapped && request.mapped_visible);
    // Where several mapped layers share an entry, the last one with a colour decides it.
    if (mapped && map[*line_of[k]].colour) e.colour = *map[*line_of[k]].colour;
  }
  for (const std::string& name : request.extra) entry(name).visible = true;
  return plan;
}

}  // namespace mxd
