// The command line of mxdimport:
//   mxdimport [--plugin LIB] [--format json|svg|dxf] [-o OUT] [--strict] [--quiet] FILE.mxd
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mxd {

// A command line that does not fit the grammar, as one line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Format { kSummary, kJson, kSvg, kDxf };

struct Options {
  bool help = false;
  std::string plugin;  // empty: the default beside the program
  std::optional<Format> format;
  std::optional<std::string> output;  // "-" is standard output
  bool strict = false;
  bool quiet = false;
  std::string input;
};

// Throws UsageError. --help wins over everything else on the line.
Options parse_command_line(const std::vector<std::string>& args);

// What gets written: the summary without -o; else --format, or the
// extension of OUT; JSON for standard output. Throws UsageError when it
// cannot be told.
Format output_format(const Options& options);

extern const char usage_text[];

}  // namespace mxd
