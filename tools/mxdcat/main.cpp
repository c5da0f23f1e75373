// mxdcat: a catalogue of the drawings of an archive in SQLite, kept up to
// date by worker processes, searched from the shell, and shown as a page
// of thumbnails for the shop floor.
#include <algorithm>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "check.h"
#include "convert/model/watched_input.h"
#include "convert/text/terminal_text.h"
#include "find.h"
#include "html.h"
#include "tools/option_parser/option_parser.h"
#include "update.h"

namespace {

// Also the status for running out of memory and for exceptions with no handler of their own in
// main.
constexpr int exit_failed = 1;
// Used for a CatalogueError; for a wrong command line the status comes from report_usage_error.
constexpr int exit_usage = 2;

// The plus-minus sign is spelled as its two UTF-8 bytes. Where a digit follows, the literal is
// closed and opened again, because a hex escape takes in all hex digits after it: \xB1 and 0.05 in
// one literal would be read as \xB10. The "T" in the other places is no hex digit and needs no
// such break.
constexpr const char* help_text =
    "usage: mxdcat update DB FOLDER... [-j N] [--timeout S] [--max-memory MB]\n"
    "                     [--exclude GLOB] [--include GLOB] [--follow-links] [-q|-v]\n"
    "       mxdcat find DB [WORD...] [--hole D[\xC2\xB1T]] [--size WxH] [--larger-than WxH]\n"
    "                     [--layer NAME] [--broken] [--changed-since DATE]\n"
    "                     [--duplicates] [--json | -0]\n"
    "       mxdcat html DB OUTDIR\n"
    "       mxdcat check DB\n"
    "\n"
    "Keeps a catalogue of WinMAX drawings (*.mxd) in the SQLite database DB:\n"
    "what each holds (title, texts, layers, fonts, holes, dimensions, extent,\n"
    "counts, a thumbnail), whether it is broken and why, and hashes that find\n"
    "copies and drawings of the same geometry.\n"
    "\n"
    "update: reads the drawings beneath each FOLDER (or each drawing given) in\n"
    "worker processes; a drawing whose size and time have not changed is not read\n"
    "again, one gone is removed, one moved or renamed keeps its entry.\n"
    "  -j, --jobs N          workers at once (default: one per core)\n"
    "  --timeout S           a drawing's worker is stopped after S seconds (300)\n"
    "  --max-memory MB       each worker's address space (default: no limit)\n"
    "  --exclude GLOB, --include GLOB\n"
    "                        leave out, or keep, what matches, the first match\n"
    "                        deciding (a GLOB ending in / is about folders)\n"
    "  --follow-links        enter linked folders too (linked drawings always count)\n"
    "  -q, --quiet           no lines but the failures\n"
    "  -v, --verbose         a line for each entry added, read again, moved or removed\n"
    "\n"
    "find: one line per drawing that matches every WORD (title, texts, layer\n"
    "names, path; 'flan*' a prefix) and every filter:\n"
    "  --hole D[\xC2\xB1T]          a hole or full circle of diameter D mm (\xC2\xB1" "0.05 by default)\n"
    "  --size WxH            the extent fits inside W x H mm, either way round\n"
    "  --larger-than WxH     both sides larger than W x H mm, either way round\n"
    "  --layer NAME          a layer of that name (any case)\n"
    "  --broken              the drawings that do not read, with the reason\n"
    "  --changed-since DATE  modified since DATE (ISO 8601, UTC unless a zone is given)\n"
    "  --duplicates          groups of identical files, and of the same geometry in\n"
    "                        different files, one group a paragraph\n"
    "  --json                one JSON object per drawing (with --duplicates an array of groups)\n"
    "  -0, --null            the paths alone, each ended by a NUL, for xargs -0\n"
    "\n"
    "html: writes OUTDIR/index.html, a page that finds drawings as find does, with\n"
    "their thumbnails, and the drawings' viewer pages; works from the file.\n"
    "check: SQLite's full integrity check of DB.\n"
    "\n"
    "  -h, --help            this text\n"
    "  --version             the program's version\n"
    "\n"
    "exit status: update 0 all read, 1 a drawing could not be read or a folder is\n"
    "missing; find 0 something matched, 1 nothing did; check 0 sound, 1 damaged;\n"
    "2 a usage error, or a catalogue that cannot be read.\n";

// The values are positions in option_table, so both must keep the same order: kLayer is 11, and
// row 11 is "layer". The grouping counts too, because takes() tests ranges: update's options run
// from kJobs to kVerbose, find's from kHole to kNull. A new option belongs inside its command's
// range, in both places.
enum Option {
  kJobs, kTimeout, kMaxMemory, kExclude, kInclude, kFollowLinks, kQuiet, kVerbose,
  kHole, kSize, kLargerThan, kLayer, kBroken, kChangedSince, kDuplicates, kJson, kNull,
  kHelp, kVersion
};

// Each row gives the long name, the short letter or 0 for none, what the option takes, and words
// for its value. The kValues rows are those whose cases in run() append to a list, namely exclude,
// include and layer; the kValue rows set a single field.
const std::vector<mxd::OptionSpec> option_table = {
    {"jobs", 'j', mxd::Takes::kValue, "a number of workers"},
    {"timeout", 0, mxd::Takes::kValue, "seconds"},
    {"max-memory", 0, mxd::Takes::kValue, "megabytes"},
    {"exclude", 0, mxd::Takes::kValues, "a pattern"},
    {"include", 0, mxd::Takes::kValues, "a pattern"},
    {"follow-links", 0, mxd::Takes::kNothing, ""},
    {"quiet", 'q', mxd::Takes::kNothing, ""},
    {"verbose", 'v', mxd::Takes::kNothing, ""},
    {"hole", 0, mxd::Takes::kValue, "a diameter"},
    {"size", 0, mxd::Takes::kValue, "a size (WxH)"},
    {"larger-than", 0, mxd::Takes::kValue, "a size (WxH)"},
    {"layer", 0, mxd::Takes::kValues, "a layer name"},
    {"broken", 0, mxd::Takes::kNothing, ""},
    {"changed-since", 0, mxd::Takes::kValue, "a date"},
    {"duplicates", 0, mxd::Takes::kNothing, ""},
    {"json", 0, mxd::Takes::kNothing, ""},
    {"null", '0', mxd::Takes::kNothing, ""},
    {"help", 'h', mxd::Takes::kNothing, ""},
    {"version", 0, mxd::Takes::kNothing, ""},
};

// Which command takes which option.
bool takes(const std::string& command, int option) {
  // Help and version stand after both ranges and are let through first. With --layer (11), find
  // accepts it as between 8 and 16, update refuses it as above 7, and html and check have no
  // options of their own.
  if (option == kHelp || option == kVersion) return true;
  if (command == "update") return option <= kVerbose;
  if (command == "find") return option >= kHole && option <= kNull;
  return false;
}

// Runs a parser on an option's value and puts the option, as the user spelled it, before the
// parser's complaint. Only std::invalid_argument becomes a usage error; other exceptions pass
// through. T is named by the caller since it cannot be deduced from the arguments.
template <class T, class F>
T checked(const mxd::GivenOption& g, F parse) {
  try {
    return parse(g.value);
  } catch (const std::invalid_argument& e) {
    throw mxd::UsageError(g.spelled + ": " + e.what());
  }
}

// Takes the command line in stages: help, version, command, options, catalogue, and then the
// command's own operands. A stage that fails throws UsageError, so nothing is opened or written
// until the whole line has been accepted.
int run(const std::vector<std::string>& args) {
  // Looked for in the raw arguments, before parsing, so that a mistake elsewhere in the line does
  // not hide the help.
  if (mxd::asks_for_help(args)) {
    std::cout << help_text;
    return 0;
  }
  std::vector<std::string> operands;
  std::vector<mxd::GivenOption> given;
  // Options are collected, not applied, because what they may do depends on the command, which is
  // known only once the operands are read.
  mxd::read_command_line(
      args, option_table, [&](const mxd::GivenOption& g) { given.push_back(g); },
      [&](const std::string& operand) { operands.push_back(operand); });
  // Comes before the check for a command, so that --version works alone.
  if (std::any_of(given.begin(), given.end(), [](const mxd::GivenOption& g) { return g.index == kVersion; })) {
    // The version is joined to the text around it by the compiler, so WMX_VERSION has to be a
    // macro for a string literal.
    std::cout << "mxdcat (velder) " WMX_VERSION "\nSQLite " << sqlite3_libversion() << ", catalogue schema version "
              << mxdcat::schema_version << ", extraction " << mxdcat::extraction_version << "\n";
    return 0;
  }
  if (operands.empty()) throw mxd::UsageError("no command (update, find, html or check)");
  const std::string command = operands[0];
  if (command != "update" && command != "find" && command != "html" && command != "check")
    throw mxd::UsageError("unknown command '" + command + "' (update, find, html or check)");
  // Checked before the catalogue's name is asked for, so "check --json" complains of the option
  // and not of the missing DB. The switches below rely on it and need no default case.
  for (const mxd::GivenOption& g : given)
    if (!takes(command, static_cast<int>(g.index)))
      throw mxd::UsageError(g.spelled + " is not an option of '" + command + "'");
  // Also what makes operands.begin() + 2 valid two lines on: with exactly two operands, rest is
  // empty.
  if (operands.size() < 2) throw mxd::UsageError("'" + command + "' needs a catalogue (DB)");
  const std::string db = operands[1];
  const std::vector<std::string> rest(operands.begin() + 2, operands.end());

  if (command == "update") {
    mxdcat::UpdateOptions o;
    o.catalogue = db;
    o.folders = rest;
    if (o.folders.empty()) throw mxd::UsageError("'update' needs a FOLDER to read");
    for (const mxd::GivenOption& g : given) {
      switch (g.index) {
        case kJobs: o.jobs = static_cast<unsigned>(mxd::whole_number_of(g, 1024, "a number of workers")); break;
        case kTimeout: o.timeout_seconds = mxd::seconds_of(g); break;
        case kMaxMemory: o.max_memory_mb = checked<unsigned long long>(g, mxd::memory_limit_of); break;
        // Both kinds go into one list in the order given, as the first match decides; two lists
        // would lose which came first. The pattern is checked before it is kept.
        case kExclude:
        case kInclude:
          mxd::check_pattern(g);
          o.walk.filters.push_back({g.index == kInclude, g.value});
          break;
        case kFollowLinks: o.walk.follow_links = true; break;
        case kQuiet: o.quiet = true; break;
        case kVerbose: o.verbose = true; break;
      }
    }
    // Tested after the loop, so the order of the two does not matter.
    if (o.quiet && o.verbose) throw mxd::UsageError("--quiet and --verbose together");
    return mxdcat::run_update(o, WMX_VERSION);
  }
  if (command == "find") {
    mxdcat::FindOptions o;
    o.catalogue = db;
    // Unlike update's folders, the words may be missing: "find DB --broken" goes through with
    // filters alone.
    o.words = rest;
    for (const mxd::GivenOption& g : given) {
      switch (g.index) {
        case kHole: o.hole = checked<mxdcat::Tolerance>(g, mxdcat::hole_of); break;
        case kSize: o.fits = checked<mxdcat::Sides>(g, mxdcat::sides_of); break;
        case kLargerThan: o.larger_than = checked<mxdcat::Sides>(g, mxdcat::sides_of); break;
        case kLayer: o.layers.push_back(g.value); break;
        case kBroken: o.broken = true; break;
        case kChangedSince: o.changed_since_ns = checked<std::int64_t>(g, mxdcat::time_of); break;
        case kDuplicates: o.duplicates = true; break;
        case kJson:
        case kNull:
          // kLines doubles as "nothing chosen yet", so whichever of the two comes second is
          // refused.
          if (o.output != mxdcat::Output::kLines) throw mxd::UsageError("--json and -0 together");
          o.output = g.index == kJson ? mxdcat::Output::kJson : mxdcat::Output::kNul;
          break;
      }
    }
    // The result is the exit status: 0 for a match, 1 for none.
    return mxdcat::run_find(o);
  }
  if (command == "html") {
    if (rest.size() != 1) throw mxd::UsageError("'html' takes a catalogue and one OUTDIR");
    return mxdcat::run_html(db, rest[0]);
  }
  // Only check is left here, since other names were refused above.
  if (!rest.empty()) throw mxd::UsageError("'check' takes a catalogue alone");
  return mxdcat::run_check(db);
}

}  // namespace

// The handlers go from the particular to the general, as std::exception would otherwise catch
// std::bad_alloc too. A SqliteError that nobody turned into a CatalogueError ends in the last one,
// with status 1.
int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const mxd::UsageError& e) {
    return mxd::report_usage_error("mxdcat", e.what());
  } catch (const mxdcat::CatalogueError& e) {
    // Pushes out results already printed, so that they come before the message when both streams
    // go to one terminal.
    std::cout.flush();
    // The message may quote a file name, and such a name can hold control characters.
    std::cerr << mxd::escaped_for_terminal(std::string("mxdcat: ") + e.what()) << '\n';
    return exit_usage;
  } catch (const std::bad_alloc&) {
    // A fixed text, since building a string could fail again for want of memory.
    std::cerr << "mxdcat: out of memory\n";
    return exit_failed;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << mxd::escaped_for_terminal(std::string("mxdcat: ") + e.what()) << '\n';
    return exit_failed;
  }
}
