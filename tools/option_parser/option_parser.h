// The command lines of mxdimport, mxdinfo and mxdgen, read with glibc's
// getopt_long from each program's table of options, and the one form of
// their usage errors:
//   PROG: MESSAGE
//   Try 'PROG --help'.
// Options take `--opt=value`, `--opt value`, and for a short one `-j4` or
// `-j 4`; short flags bundle (`-qn`); a long name may be shortened while it
// names one option; `--` ends the options; `-` is an operand.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mxd {

// A command line that does not fit the grammar, as one line naming what is
// wrong and the option or operand it is about.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int exit_usage = 2;

enum class Takes {
  kNothing,  // a flag
  kValue,    // one value: given twice is a usage error
  kValues,   // a value each time it is given: --help says that it repeats
};

struct OptionSpec {
  const char* name;  // the long name without its dashes; nullptr for a short option only
  char letter;       // the short option; 0 for none
  Takes takes;
  std::string needs;  // what the value is, for the message when it is missing
};

// An option as the command line gave it.
struct GivenOption {
  std::size_t index;    // its row in the table
  std::string spelled;  // "--jobs" (in full, also when shortened) or "-j", as given
  std::string value;    // empty for a flag
};

// Reads `args` (without the program's name) against `table`, calling
// `on_option` for each option and `on_operand` for each operand, in the
// order of the line; after `--` every word is an operand. Throws UsageError
// for what getopt_long refuses, for a value that is empty and for an option
// given twice (but one that takes kValues); what `on_option` and
// `on_operand` throw passes through. getopt_long keeps its state in
// globals: one thread at a time.
void read_command_line(const std::vector<std::string>& args, const std::vector<OptionSpec>& table,
                       const std::function<void(const GivenOption&)>& on_option,
                       const std::function<void(const std::string&)>& on_operand);

// Whether `word` stands on its own in `args` before any `--`.
bool given_before_operands(const std::vector<std::string>& args, std::string_view word);
// --help or -h so given, which wins over whatever else the line holds, a
// mistake included.
bool asks_for_help(const std::vector<std::string>& args);

// The values of options that several programs take, each checked: a
// whole number from 1 to `most` (`what` names it in the message), a number
// of seconds (more than 0, at most 1000000), and a --exclude or --include
// pattern (one that names nothing would match nothing, or, as "/", every
// folder; either is a slip). Throw UsageError.
unsigned long long whole_number_of(const GivenOption& given, unsigned long long most, const char* what);
double seconds_of(const GivenOption& given);
void check_pattern(const GivenOption& given);

// The two lines of a usage error on standard error, after whatever went to
// standard output, control characters in them shown escaped; returns
// exit_usage.
int report_usage_error(std::string_view program, std::string_view message);

}  // namespace mxd
