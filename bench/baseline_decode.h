// The floor every stage is measured against: one read of the file into
// memory, then every field decoded with memcpy into plain structs. It checks
// nothing and builds nothing; it is the cost of touching the bytes at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct DecodedRecord {
  std::int8_t type, layer, colour, style, end_point_type, status, continue_flag, line_type;
  std::int16_t command, parent;
  std::uint32_t record_num;
  double d[6];  // the body's reals (binary32 fields widened)
  std::int32_t i[4];  // the body's integers (counts, indices)
};

struct DecodedFile {
  std::uint32_t num_figures = 0, num_holes = 0;
  std::int16_t num_strings = 0, num_fonts = 0, num_groups = 0;
  std::vector<DecodedRecord> records;
  std::vector<double> positions;           // x, y, z per entry
  std::vector<const char*> strings, fonts;  // into the file bytes
};

// Reads `path` whole and decodes it; returns false when the bytes run out.
bool baseline_decode(const std::string& path, std::string& bytes, DecodedFile& out);

}  // namespace bench
