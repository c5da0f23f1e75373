// The floor every stage is measured against: the file mapped into memory,
// then every field of the header, the records and the tables decoded with
// memcpy into plain values and folded into a checksum. It builds nothing and
// keeps nothing per record; it is the cost of touching the bytes at all.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct DecodedFile {
  std::uint32_t num_figures = 0, num_holes = 0;
  std::int16_t num_strings = 0, num_fonts = 0, num_groups = 0;
  std::uint64_t checksum = 0;  // of every decoded field, so that none is skipped
};

// Maps `path` and decodes it; returns false when the bytes run out.
bool baseline_decode(const std::string& path, DecodedFile& out);

}  // namespace bench
