/*
 * Reads a command line with getopt_long by the caller's option table and words each mistake
 * itself, as a UsageError. Options and operands go to the caller's callbacks as they are met, so
 * those ahead of a mistake have already been delivered when the exception leaves. The remaining
 * functions check single values and print the error. getopt keeps its state in globals, so two
 * parses must not run at once.
 */
#include "tools/option_parser/option_parser.h"

#include <getopt.h>

#include <cstdio>
#include <iostream>

#include "convert/text/terminal_text.h"

namespace mxd {
namespace {

// getopt_long's number for a long option without a letter: past every char.
constexpr int first_long_only = 256;

std::string quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

std::string spelling_of(const OptionSpec& spec, bool long_form) {
  // An option without a letter is spelled in its long form whatever was asked for.
  if (long_form || spec.letter == 0) return "--" + std::string(spec.name);
  return std::string("-") + spec.letter;
}

// The long options that `word` ("--p", "--p=x") could be short for.
std::string candidates_for(std::string_view word, const std::vector<OptionSpec>& table) {
  // Drops the dashes and whatever follows '=', so "--p=x" is matched as "p"; without '=' the whole
  // rest is kept. The word needs at least two characters, as substr(2) throws on a shorter one.
  std::string_view prefix = word.substr(2);
  prefix = prefix.substr(0, prefix.find('='));
  std::string names;
  for (const OptionSpec& spec : table) {
    if (spec.name == nullptr || std::string_view(spec.name).substr(0, prefix.size()) != prefix) continue;
    names += (names.empty() ? "--" : ", --") + std::string(spec.name);
  }
  return names;
}

}  // namespace

void read_command_line(const std::vector<std::string>& args, const std::vector<OptionSpec>& table,
                       const std::function<void(const GivenOption&)>& on_option,
                       const std::function<void(const std::string&)>& on_operand) {
  // Leading '-': operands come back in order, whatever POSIXLY_CORRECT says;
  // ':': a missing value is told apart, and getopt prints nothing itself.
  std::string letters = "-:";
  std::vector<::option> longs;
  // The number getopt returns for a row: 'h' gives 104, and row 2 without a letter gives 256 + 2 =
  // 258. The cast to unsigned char keeps letters within 0 to 255, clear of the long-only range.
  const auto number_of = [](const OptionSpec& spec, std::size_t index) {
    return spec.letter != 0 ? static_cast<int>(static_cast<unsigned char>(spec.letter))
                            : first_long_only + static_cast<int>(index);
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OptionSpec& spec = table[i];
    const int has_arg = spec.takes == Takes::kNothing ? no_argument : required_argument;
    if (spec.letter != 0) letters += std::string(1, spec.letter) + (has_arg == no_argument ? "" : ":");
    if (spec.name != nullptr) longs.push_back({spec.name, has_arg, nullptr, number_of(spec, i)});
  }
  // getopt_long finds the end of the list by this all-zero row.
  longs.push_back({nullptr, 0, nullptr, 0});
  const auto row_numbered = [&](int number) -> const OptionSpec* {
    for (std::size_t i = 0; i < table.size(); ++i)
      if (number_of(table[i], i) == number) return &table[i];
    return nullptr;
  };

  std::vector<std::string> words = args;
  std::vector<char*> argv;
  static char program[] = "";
  argv.push_back(program);
  // getopt wants writable char pointers, hence the copy of args. The pointers lead into the
  // strings of `words`, which must not be changed or resized during the parse.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size() - 1);

  std::vector<bool> given(table.size(), false);
  opterr = 0;
  optind = 0;  // glibc starts over, state and all
  for (;;) {
    int long_index = -1;
    const int c = getopt_long(argc, argv.data(), letters.c_str(), longs.data(), &long_index);
    if (c == -1) break;
    // Because of the leading '-' in `letters`, an operand comes back as option number 1 with its
    // text in optarg.
    if (c == 1) {
      on_operand(optarg);
      continue;
    }
    // The word getopt just finished with, for the messages.
    const std::string_view word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    const bool long_word = word.substr(0, 2) == "--";
    if (c == ':' && row_numbered(optopt) != nullptr) {
      const OptionSpec& spec = *row_numbered(optopt);
      throw UsageError("option " + quoted(spelling_of(spec, long_word)) + " needs a value (" + spec.needs + ")");
    }
    if (c == '?') {
      // getopt answers '?' for several mistakes, told apart by optopt. A number from the table is
      // a long option given a value it does not take, another nonzero number is an unknown letter,
      // and 0 is a long word that is unknown or ambiguous.
      if (const OptionSpec* spec = row_numbered(optopt); spec != nullptr && optopt != 0)
        throw UsageError("option " + quoted(spelling_of(*spec, true)) + " takes no value");
      if (optopt != 0) throw UsageError("unknown option " + quoted(std::string("-") + static_cast<char>(optopt)));
      const std::string named = std::string(word.substr(0, word.find('=')));
      const std::string names = candidates_for(word, table);
      // A comma means at least two candidates: with rows "max" and "min", '--m' gives "--max,
      // --min".
      if (names.find(',') != std::string::npos)
        throw UsageError("option " + quoted(named) + " is ambiguous (" + names + ")");
      throw UsageError("unknown option " + quoted(named));
    }
    const OptionSpec* spec = row_numbered(c);
    if (spec == nullptr) throw UsageError("unknown option " + quoted(word));
    const auto index = static_cast<std::size_t>(spec - table.data());
    GivenOption g{index, spelling_of(*spec, long_index >= 0), optarg != nullptr ? optarg : ""};
    // getopt accepts '--name=' as having a value, so an empty one is refused here.
    if (spec->takes != Takes::kNothing && g.value.empty())
      throw UsageError("option " + quoted(g.spelled) + " needs a value (" + spec->needs + ")");
    // Only a kValues option may be repeated.
    if (spec->takes != Takes::kValues && given[index]) throw UsageError("option " + quoted(g.spelled) + " given twice");
    given[index] = true;
    on_option(g);
  }
  // After '--' getopt stops, with optind at the first word behind it; the rest are operands even
  // if they start with '-'.
  for (int i = optind; i < argc; ++i) on_operand(argv[i]);
}

bool given_before_operands(const std::vector<std::string>& args, std::string_view word) {
  for (const std::string& a : args) {
    // Words behind '--' are operands, so a file named '--help' does not ask for help.
    if (a == "--") return false;
    if (a == word) return true;
  }
  return false;
}

bool asks_for_help(const std::vector<std::string>& args) {
  return given_before_operands(args, "--help") || given_before_operands(args, "-h");
}

int report_usage_error(std::string_view program, std::string_view message) {
  // Anything already written to standard output is pushed out first, so the message follows it on
  // a terminal.
  std::cout.flush();
  const std::string p(program);
  const std::string text = escaped_for_terminal(p + ": " + std::string(message) + "\n") + "Try '" + p + " --help'.\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  return exit_usage;
}

unsigned long long whole_number_of(const GivenOption& given, unsigned long long most, const char* what) {
  const std::string& value = given.value;
  unsigned long long n = 0;
  // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so stoull can't
  // overflow. Signs, spaces and an empty value fail the digit test.
  bool digits = !value.empty() && value.size() <= 19;
  for (char c : value) digits = digits && c >= '0' && c <= '9';
  if (digits) n = std::stoull(value);
  if (!digits || n == 0 || n > most)
    throw UsageError(given.spelled + ": '" + value + "' is not " + what + " (1 to " + std::to_string(most) + ")");
  return n;
}

double seconds_of(const GivenOption& given) {
  const std::string& value = given.value;
  double seconds = 0;
  std::size_t used = 0;
  // stod would also take leading spaces, a sign, "inf" and "nan"; asking for a digit first rules
  // these out.
  const bool plain = !value.empty() && value[0] >= '0' && value[0] <= '9';
  try {
    if (plain) seconds = std::stod(value, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // `used` must cover the whole value: "5s" uses 1 character of 2 and is refused. A number out of
  // stod's range set it to 0 above and is refused as well.
  if (!plain || used != value.size() || !(seconds > 0) || seconds > 1e6)
    throw UsageError(given.spelled + ": '" + value + "' is not a number of seconds (more than 0, at most 1000000)");
  return seconds;
}

void check_pattern(const GivenOption& given) {
  // Holds for an empty value as well as for one made only of slashes, such as "//".
  if (given.value.find_first_not_of('/') == std::string::npos)
    throw UsageError(given.spelled + ": '" + given.value + "' is no pattern");
}

}  // namespace mxd
