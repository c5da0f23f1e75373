// The layer map of the DXF writer: a CSV file (RFC 4180, UTF-8) of
//   drawing layer, DXF layer name[, colour]
// one row a line. The drawing layer is a number 0 to 255 or a name; a name
// of digits only is written in quotes ("12"). The colour is a DXF colour
// number, 1 to 255. Several drawing layers may go to one DXF layer.
//
// The file is read as bytes that anyone may have written: its size and
// each line's are bounded, and nothing is sized by what it says.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "convert/drawing/drawing_options.h"

namespace mxd {

constexpr std::size_t max_layer_map_bytes = 1 << 20;
constexpr std::size_t max_layer_map_line_bytes = 4096;

// "line 3: ..." for the line it names.
class LayerMapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Blank lines are skipped, and a UTF-8 byte order mark at the start; spaces
// around a field that is not quoted are not part of it. Throws
// LayerMapError for a file beyond the bounds or a line that is not a row.
std::vector<LayerMapEntry> parse_layer_map(std::string_view bytes);

}  // namespace mxd
