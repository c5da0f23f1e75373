// What the catalogue keeps of one drawing, as a worker finds it in the file
// and sends it to the one process that writes the catalogue. Every text is
// UTF-8 here: the file's Windows-1252 converted once, where it is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/model/model.h"

namespace mxdcat {

// What a catalogue entry's extraction takes from a drawing. When it takes
// more, or takes it otherwise, this goes up and `update` reads every entry
// of an older one again.
constexpr int extraction_version = 1;

// The longer side of the thumbnails, in pixels.
constexpr int thumbnail_pixels = 256;

struct LayerEntry {
  std::optional<int> number;  // none for the items without a layer
  std::string name;
  std::uint64_t items = 0;  // curves and texts on it, dimension members too
};

struct FontEntry {
  std::string name;
  std::uint64_t texts = 0;
};

struct TextEntry {
  std::string text;
  bool in_dimension = false;
  double x = 0, y = 0, height = 0;
};

struct HoleEntry {
  double diameter = 0;
  double x = 0, y = 0;
  bool hole_record = false;  // else a full circle
  std::string name;
};

struct DimensionEntry {
  std::string text;             // as the dimension shows it: "Ø10", "45°"
  std::optional<double> value;  // the number in it
  std::string kind;             // "length", "diameter", "radius" or "angle"
  std::string name;
};

struct Counts {
  std::uint64_t items = 0;  // compound members counted
  std::uint64_t lines = 0, circles = 0, arcs = 0, polylines = 0, texts = 0;
  std::uint64_t dimensions = 0, holes = 0, failed = 0;
};

struct DrawingRecord {
  std::uint64_t size_bytes = 0;
  std::int64_t mtime_ns = 0;
  std::string content_hash;
  bool read = false;
  // Not read: the class and what was found, as mxdinfo names them, and the
  // reader's own message; or, for a file the inspector cannot tell, why.
  std::string broken_class;
  std::string broken_what;
  std::string reader_message;
  std::string title;
  Counts counts;
  bool has_extent = false;
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  std::vector<LayerEntry> layers;
  std::vector<FontEntry> fonts;
  std::vector<TextEntry> texts;
  std::vector<HoleEntry> holes;
  std::vector<DimensionEntry> dimensions;
  std::string geometry_hash;  // empty when nothing has geometry
  std::string thumbnail_png;  // empty when none could be drawn
};

std::string encode(const DrawingRecord& record);
// None when the bytes are not one whole record.
std::optional<DrawingRecord> decode_record(std::string_view bytes);

// The items' part of a record, from a model that was read.
void add_model(const mxd::Model& model, DrawingRecord& record);

// The geometry fingerprint of the items: each item's geometry (a curve, or
// a text's string, origin, height and directions; compound members each as
// an item) in coordinates rounded to 1 micrometre (a drawing unit is a
// millimetre), a line and a polyline taken in the direction that gives the
// smaller points first, an arc by its centre, radius and end points; the
// hashes sorted, and the hash of those. Names, attributes, layers and the
// order of the records count for nothing; position counts. A value that
// lies at a half micrometre may round either way after arithmetic, and so
// two drawings that differ by less than that may still differ here.
std::string geometry_fingerprint(const mxd::Model& model);

// The number a dimension text shows, and what kind of value it is: "Ø10"
// 10 diameter, "R5" 5 radius, "45°" 45 angle, "120" or "12,5" a length;
// none when it holds no number.
std::optional<double> dimension_value(std::string_view utf8_text, std::string& kind);

}  // namespace mxdcat
