// mxdgen: writes WinMAX drawings, the bundled example or synthetic ones of
// any size.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "mxdgen/mxd_sample.h"
#include "mxdgen/mxd_synthetic.h"

namespace {

constexpr const char* usage =
    "usage: mxdgen sample OUT.mxd\n"
    "       mxdgen synthetic N OUT.mxd [--seed S]   (N figure records, 1..10000000)";

[[noreturn]] void fail(std::string_view what, int status) {
  std::cout.flush();
  std::cerr << "mxdgen: " << what << '\n';
  std::exit(status);
}

// A whole decimal number up to `max`, or nothing.
bool parse_number(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

void print_counts(const std::string& path, const MxdCounts& counts, std::uint64_t file_bytes, const std::string& kinds) {
  std::cout << "mxdgen: wrote " << path << ": " << counts.num_figures << " figures" << kinds << ", "
            << counts.num_holes << " hole positions, " << counts.num_strings << " strings, " << counts.num_fonts
            << " fonts, " << counts.num_groups << " groups, " << file_bytes << " bytes\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "--version" && argc == 2) {
    std::cout << "mxdgen (velder) " WMX_VERSION "\n";
    return 0;
  }
  if ((command == "--help" || command == "-h") && argc == 2) {
    std::cout << usage << "\n\nWrites WinMAX drawings for trying and measuring the importer: the sample\n"
                          "drawing, or N figures of every kind drawn at random from seed S (default 1).\n";
    return 0;
  }
  try {
    if (command == "sample" && argc == 3) {
      const MxdDrawing drawing = mxdgen::sample_drawing();
      const MxdBytes file = drawing.build();
      file.write_file(argv[2]);
      print_counts(argv[2], drawing.counts(), file.size(), "");
      return 0;
    }
    if (command == "synthetic" && (argc == 4 || (argc == 6 && std::string_view(argv[4]) == "--seed"))) {
      std::uint64_t num_figures = 0;
      if (!parse_number(argv[2], mxdgen::max_synthetic_figures, num_figures) || num_figures == 0)
        fail(std::string("number of figures must be 1..10000000, not '") + argv[2] + "'", 2);
      std::uint64_t seed = 1;
      if (argc == 6 && !parse_number(argv[5], UINT64_MAX, seed))
        fail(std::string("seed must be a whole number, not '") + argv[5] + "'", 2);
      const mxdgen::SyntheticSummary s =
          mxdgen::write_synthetic(argv[3], static_cast<std::uint32_t>(num_figures), seed);
      const std::string kinds = " (" + std::to_string(s.num_lines) + " lines, " + std::to_string(s.num_arcs) +
                                " arcs, " + std::to_string(s.num_circles) + " circles, " +
                                std::to_string(s.num_hole_groups) + " hole groups, " + std::to_string(s.num_texts) +
                                " texts, " + std::to_string(s.num_dimensions) + " dimensions, " +
                                std::to_string(s.num_lone_dimension_parts) + " lone dimension parts, " +
                                std::to_string(s.num_unsupported) + " unsupported)";
      print_counts(argv[3], s.counts, s.file_bytes, kinds);
      return 0;
    }
  } catch (const std::exception& e) {
    fail(e.what(), 1);
  }
  fail(usage, 2);
}
