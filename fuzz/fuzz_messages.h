// The messages a read and its translation may give, for the fuzz targets to
// tell a sound outcome from a finding.
#pragma once

#include <string_view>

namespace wmxfuzz {

inline constexpr std::string_view read_failure = "This file contains unsupported data and could not be read\n";

inline bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A warning of the read, on the output channel.
inline bool is_read_warning(std::string_view text) { return starts_with(text, "Warning: expecting zero in z axis (wx"); }

// What a translator may say on the error channel while it is driven.
inline bool is_translation_error(std::string_view text) {
  for (std::string_view prefix : {"Arc (wx", "Unsupported figure type (", "Unrecognised figure type (",
                                  "No characters in text (wx", "Invalid font specified (wx"})
    if (starts_with(text, prefix)) return true;
  return false;
}

}  // namespace wmxfuzz
