// mxdcat find: the drawings of a catalogue that match words and filters,
// as lines, JSON or NUL-separated paths; and the groups of duplicates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mxdcat {

struct Tolerance {
  double value = 0;
  double plus_minus = 0;
};

struct Sides {
  double width = 0;
  double height = 0;
};

enum class Output { kLines, kJson, kNul };

struct FindOptions {
  std::string catalogue;
  std::vector<std::string> words;  // each word one phrase; all must match
  std::optional<Tolerance> hole;
  std::optional<Sides> fits;         // --size
  std::optional<Sides> larger_than;  // --larger-than
  std::vector<std::string> layers;   // each must be there
  bool broken = false;
  std::optional<std::int64_t> changed_since_ns;
  bool duplicates = false;
  Output output = Output::kLines;
};

// "12", "12±0.1", "12+-0.1": a diameter and its tolerance (0.05 when none
// is given). Throws std::invalid_argument.
Tolerance hole_of(std::string_view text);
// "420x297". Throws std::invalid_argument.
Sides sides_of(std::string_view text);
// ISO 8601: a date, or a date and a time ("T" or a space between), with
// seconds or without, UTC unless it ends in Z or an offset ("+02:00").
// Nanoseconds since 1970. Throws std::invalid_argument.
std::int64_t time_of(std::string_view text);

// FTS5's query for the words: each quoted as one phrase (a '*' at its end
// left outside, for a prefix), in the form the index holds (search_form);
// empty when no word holds anything to search for.
std::string match_expression(const std::vector<std::string>& words);

// 0 something matched, 1 nothing did. Throws CatalogueError.
int run_find(const FindOptions& options);

}  // namespace mxdcat
