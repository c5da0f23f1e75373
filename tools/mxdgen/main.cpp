// mxdgen: writes WinMAX drawings, the bundled example or synthetic ones of
// any size.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mxdgen/mxd_sample.h"
#include "mxdgen/mxd_synthetic.h"
#include "tools/option_parser/option_parser.h"

namespace {

// The range of N is written out here and again in the error message of read_command_line(), so
// both texts must follow a change of mxdgen::max_synthetic_figures.
constexpr const char* help_text =
    "usage: mxdgen sample OUT.mxd\n"
    "       mxdgen synthetic N OUT.mxd [--seed S]   (N figure records, 1..10000000)\n"
    "\n"
    "Writes WinMAX drawings for trying and measuring the importer: the sample\n"
    "drawing, or N figures of every kind drawn at random from seed S (default 1).\n"
    "\n"
    "  --seed S     the seed of a synthetic drawing, a whole number ('--seed=S' too)\n"
    "  -h, --help   this text\n"
    "  --version    the program's version\n"
    "Options may stand anywhere; '--' ends them.\n";

// Flushes standard output first, so that earlier output comes before the error when both go to one
// place. Being noreturn, it lets main() end on this call.
[[noreturn]] void fail(std::string_view what, int status) {
  std::cout.flush();
  std::cerr << "mxdgen: " << what << '\n';
  std::exit(status);
}

// A whole decimal number up to `max`, or nothing.
bool parse_number(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  // The largest 64-bit number has 20 digits. Longer text is refused even if it is only padded with
  // zeros.
  if (text.empty() || text.size() > 20) return false;
  // The output is overwritten as the digits are read, so it means nothing after a false return.
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for passing `max` before multiplying, so nothing overflows. With max 10000000 and
    // value 1000000, a digit 0 gives the limit 1000000 and passes, while a digit 1 gives 999999
    // and is refused. `max` must be at least 9, or the subtraction could wrap.
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// `kinds` follows the word "figures" directly, so it must bring its own leading space or be empty.
void print_counts(const std::string& path, const MxdCounts& counts, std::uint64_t file_bytes, const std::string& kinds) {
  std::cout << "mxdgen: wrote " << path << ": " << counts.num_figures << " figures" << kinds << ", "
            << counts.num_holes << " hole positions, " << counts.num_strings << " strings, " << counts.num_fonts
            << " fonts, " << counts.num_groups << " groups, " << file_bytes << " bytes\n";
}

// The values are positions in option_table and are compared with the index the parser reports, so
// both must keep the same order.
enum Option { kSeed, kHelp, kVersion };

const std::vector<mxd::OptionSpec> option_table = {
    {"seed", 0, mxd::Takes::kValue, "a whole number"},
    {"help", 'h', mxd::Takes::kNothing, ""},
    {"version", 0, mxd::Takes::kNothing, ""},
};

// With help or version set, the other fields may be unfilled, so main() has to test those two
// first.
struct CommandLine {
  bool help = false;
  bool version = false;
  std::string command;
  std::uint64_t num_figures = 0;
  // Kept apart from its default, so that a seed given for the sample drawing can be refused;
  // main() puts in 1 when none was given.
  std::optional<std::uint64_t> seed;
  std::string out;
};

// Throws mxd::UsageError.
CommandLine read_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  // Asked before the options are parsed, so that a mistake elsewhere on the line does not keep the
  // help from showing.
  if (mxd::asks_for_help(args)) {
    line.help = true;
    return line;
  }
  std::vector<std::string> operands;
  mxd::read_command_line(
      args, option_table,
      [&](const mxd::GivenOption& g) {
        switch (g.index) {
          case kSeed: {
            std::uint64_t seed = 0;
            if (!parse_number(g.value, UINT64_MAX, seed))
              throw mxd::UsageError("seed must be a whole number, not '" + g.value + "'");
            line.seed = seed;
            break;
          }
          case kHelp: line.help = true; break;
          case kVersion: line.version = true; break;
        }
      },
      [&](const std::string& operand) { operands.push_back(operand); });
  // Returns before the operands are checked, so that `mxdgen --version` works without a command.
  if (line.help || line.version) return line;
  if (operands.empty()) throw mxd::UsageError("no command (sample or synthetic)");
  line.command = operands[0];
  // Counts the command itself too: 2 for sample, 3 for synthetic.
  std::size_t num_operands = 0;
  if (line.command == "sample") {
    if (operands.size() < 2) throw mxd::UsageError("sample needs OUT.mxd");
    if (line.seed) throw mxd::UsageError("--seed is for synthetic drawings only");
    num_operands = 2;
  } else if (line.command == "synthetic") {
    if (operands.size() < 3) throw mxd::UsageError("synthetic needs N and OUT.mxd");
    // Zero is a valid number to parse_number(), so it is refused separately.
    if (!parse_number(operands[1], mxdgen::max_synthetic_figures, line.num_figures) || line.num_figures == 0)
      throw mxd::UsageError("number of figures must be 1..10000000, not '" + operands[1] + "'");
    num_operands = 3;
  } else {
    throw mxd::UsageError("unknown command '" + line.command + "' (sample or synthetic)");
  }
  // Names the first operand too many: in "sample a.mxd b.mxd" there are 3 where 2 are taken, and
  // 'b.mxd' is reported.
  if (operands.size() > num_operands)
    throw mxd::UsageError("too many operands for " + line.command + ": '" + operands[num_operands] + "'");
  // The output path is the last operand in both forms.
  line.out = operands[num_operands - 1];
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  // Usage errors are caught apart from the failures of the writing below, which end with status 1.
  try {
    line = read_command_line(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const mxd::UsageError& e) {
    return mxd::report_usage_error("mxdgen", e.what());
  }
  if (line.help) {
    std::cout << help_text;
    return 0;
  }
  if (line.version) {
    std::cout << "mxdgen (velder) " WMX_VERSION "\n";
    return 0;
  }
  try {
    if (line.command == "sample") {
      const MxdDrawing drawing = mxdgen::sample_drawing();
      // The sample is built whole in memory, so a failure in building it comes before the output
      // file is touched.
      const MxdBytes file = drawing.build();
      file.write_file(line.out);
      print_counts(line.out, drawing.counts(), file.size(), "");
      return 0;
    }
    // The cast relies on read_command_line() having held the number within
    // mxdgen::max_synthetic_figures.
    const mxdgen::SyntheticSummary s =
        mxdgen::write_synthetic(line.out, static_cast<std::uint32_t>(line.num_figures), line.seed.value_or(1));
    const std::string kinds = " (" + std::to_string(s.num_lines) + " lines, " + std::to_string(s.num_arcs) +
                              " arcs, " + std::to_string(s.num_circles) + " circles, " +
                              std::to_string(s.num_hole_groups) + " hole groups, " + std::to_string(s.num_texts) +
                              " texts, " + std::to_string(s.num_dimensions) + " dimensions, " +
                              std::to_string(s.num_lone_dimension_parts) + " lone dimension parts, " +
                              std::to_string(s.num_unsupported) + " unsupported)";
    print_counts(line.out, s.counts, s.file_bytes, kinds);
    return 0;
  } catch (const std::exception& e) {
    fail(e.what(), 1);
  }
}
