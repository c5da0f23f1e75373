// Synthetic drawings of any size for benchmarks and fuzz corpora: a
// deterministic mix of every record kind, streamed to the file so that ten
// million figures take no more memory than ten.
#pragma once

#include <cstdint>
#include <string>

#include "mxdbuild/mxd_records.h"

namespace mxdgen {

constexpr std::uint32_t max_synthetic_figures = 10'000'000;

struct SyntheticSummary {
  MxdCounts counts;  // as written in the header
  std::uint64_t file_bytes = 0;
  // What the figure records hold; a dimension counts once however many
  // records it takes, so these do not add up to num_figures.
  std::uint32_t num_lines = 0;
  std::uint32_t num_arcs = 0;  // CIRCLE records with two angles
  std::uint32_t num_circles = 0;
  std::uint32_t num_hole_groups = 0;
  std::uint32_t num_texts = 0;
  std::uint32_t num_dimensions = 0;
  std::uint32_t num_lone_dimension_parts = 0;  // DIMLINE, DIMARROW or DIMSTRING outside a group
  std::uint32_t num_unsupported = 0;
};

// Writes a drawing of exactly `num_figures` figure records, the same bytes
// for the same seed. Throws std::invalid_argument when `num_figures` is not
// in 1..max_synthetic_figures and std::runtime_error when the file cannot be
// written.
SyntheticSummary write_synthetic(const std::string& path, std::uint32_t num_figures, std::uint64_t seed);

}  // namespace mxdgen
