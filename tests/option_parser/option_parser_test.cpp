// The command-line reader the three programs share, on a small table: what
// getopt_long takes, what it refuses, and in which words.
#include "tools/option_parser/option_parser.h"

#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using mxd::Takes;

// The callbacks give an option as an index into this table, so the order of the rows counts. The
// fourth field is the wording a refusal puts in brackets, as in "needs a value (a number)".
// "paper" and "portrait" share their first letter so that "--p" is ambiguous, and "exclude" is the
// one row that may be given again.
const std::vector<mxd::OptionSpec> table = {
    {"quiet", 'q', Takes::kNothing, ""},
    {"jobs", 'j', Takes::kValue, "a number"},
    {nullptr, 'o', Takes::kValue, "a file"},
    {"paper", 0, Takes::kValue, "a paper"},
    {"portrait", 0, Takes::kNothing, ""},
    {"exclude", 'x', Takes::kValues, "a pattern"},
};

// What the line gives: "-q", "--jobs=4", "[a]" for an operand, in order;
// or the message of its usage error.
std::string read(const std::vector<std::string>& args) {
  // Both callbacks append to this one string, so the order of options among operands shows in the
  // result.
  std::string got;
  try {
    mxd::read_command_line(
        args, table,
        [&](const mxd::GivenOption& g) {
          // The row decides whether "=" follows, not whether the value is empty. The spelling
          // comes back whole: "--jo 4" gives "--jobs=4".
          got += (got.empty() ? "" : " ") + g.spelled + (table[g.index].takes == Takes::kNothing ? "" : "=" + g.value);
        },
        [&](const std::string& operand) { got += (got.empty() ? "[" : " [") + operand + "]"; });
  } catch (const mxd::UsageError& e) {
    // What was gathered before the error is dropped, so "-j1 --jobs=2" gives the message alone.
    return std::string("error: ") + e.what();
  }
  return got;
}

TEST(ReadCommandLine, TakesEveryFormInTheOrderGiven) {
  // In "-qj4" the flag q takes nothing, so reading goes on to j, which takes the rest, "4". An
  // option that needs a value takes the next argument even if it starts with a dash, and after the
  // first "--" a second one is an operand.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string got;
  } cases[] = {
      {"LongValueAfterEquals", {"--jobs=4", "a"}, "--jobs=4 [a]"},
      {"LongValueAfter", {"a", "--jobs", "4"}, "[a] --jobs=4"},
      {"ShortValueAttached", {"-j4"}, "-j=4"},
      {"ShortValueAfter", {"-j", "4"}, "-j=4"},
      {"Bundle", {"-qj4"}, "-q -j=4"},
      {"BundleEndingInAValueAfter", {"-qj", "4"}, "-q -j=4"},
      {"ShortenedLongName", {"--qu", "--jo", "4", "--pap=A4"}, "--quiet --jobs=4 --paper=A4"},
      {"ExactNameAmongLongerOnes", {"--paper", "A4"}, "--paper=A4"},
      {"ValueThatLooksLikeAnOption", {"-o", "--quiet", "--jobs", "-q"}, "-o=--quiet --jobs=-q"},
      {"ValueWithAnEquals", {"--paper=a=b"}, "--paper=a=b"},
      {"DashAloneIsAnOperand", {"-", "-q"}, "[-] -q"},
      {"DoubleDashEndsTheOptions", {"a", "--", "-q", "--jobs=4", "--"}, "[a] [-q] [--jobs=4] [--]"},
      {"EmptyOperand", {""}, "[]"},
      {"RepeatableOption", {"-x", "*.bak", "--exclude=old", "-xtmp"}, "-x=*.bak --exclude=old -x=tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.args), c.got);
  }
}

TEST(ReadCommandLine, RefusesWithMessagesOfItsOwn) {
  // An empty value counts as a missing one. A shortened name is reported in full, and a repeated
  // option under its second spelling: "-j1 --jobs=2" names '--jobs'.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"UnknownLong", {"--frobnicate"}, "unknown option '--frobnicate'"},
      {"UnknownLongWithValue", {"--frobnicate=1"}, "unknown option '--frobnicate'"},
      {"UnknownShort", {"-z"}, "unknown option '-z'"},
      {"UnknownShortInABundle", {"-qz"}, "unknown option '-z'"},
      {"Colon", {"-:"}, "unknown option '-:'"},
      {"Ambiguous", {"--p=A4"}, "option '--p' is ambiguous (--paper, --portrait)"},
      {"LongWithoutValue", {"a", "--jobs"}, "option '--jobs' needs a value (a number)"},
      {"ShortenedWithoutValue", {"--jo"}, "option '--jobs' needs a value (a number)"},
      {"ShortWithoutValue", {"-j"}, "option '-j' needs a value (a number)"},
      {"BundleWithoutValue", {"-qj"}, "option '-j' needs a value (a number)"},
      {"EmptyValue", {"--jobs="}, "option '--jobs' needs a value (a number)"},
      {"EmptyValueAfter", {"-o", ""}, "option '-o' needs a value (a file)"},
      {"FlagWithValue", {"--quiet=1"}, "option '--quiet' takes no value"},
      {"ValueGivenTwice", {"-j1", "--jobs=2"}, "option '--jobs' given twice"},
      {"FlagGivenTwice", {"-qq"}, "option '-q' given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.args), "error: " + c.message);
  }
}

// One read does not leave getopt's state to the next, whatever the
// environment asks of it.
TEST(ReadCommandLine, StartsOverEachTimeAndIgnoresPosixlyCorrect) {
  // This read breaks off inside a bundle, where a position kept by getopt would spoil the next
  // read.
  EXPECT_EQ(read({"-qj"}), "error: option '-j' needs a value (a number)");
  ::setenv("POSIXLY_CORRECT", "1", 1);
  // With this variable set, getopt by itself stops at the first operand, which would give "[a]
  // [-q] [b]".
  EXPECT_EQ(read({"a", "-q", "b"}), "[a] -q [b]");
  ::unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(read({"-q"}), "-q");
}

TEST(AsksForHelp, AnywhereBeforeADoubleDash) {
  // An unknown option ahead of it does not hide the request.
  EXPECT_TRUE(mxd::asks_for_help({"--frobnicate", "a", "--help"}));
  EXPECT_TRUE(mxd::asks_for_help({"-h", "--"}));
  EXPECT_FALSE(mxd::asks_for_help({"--", "--help"}));
  // Neither a longer name nor a bundle with h in it counts.
  EXPECT_FALSE(mxd::asks_for_help({"--helpful", "-hq"}));
}

// The two lines, with what a name brings along shown escaped.
TEST(ReportUsageError, IsTheLineThenTheWayToHelp) {
  // Text still buffered must go out before the descriptor changes, or it would land in the
  // captured file.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  FILE* captured = std::tmpfile();
  ASSERT_NE(captured, nullptr);
  ::dup2(::fileno(captured), STDERR_FILENO);
  const int status = mxd::report_usage_error("prog", "unknown option '--\x1b[2J'");
  // The message must reach the file before descriptor 2 is put back.
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  // The duplicated descriptor shares its offset with the file, which now stands after the message.
  std::rewind(captured);
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, captured);
  std::fclose(captured);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(std::string(text, n), "prog: unknown option '--\\x1b[2J'\nTry 'prog --help'.\n");
}

}  // namespace
