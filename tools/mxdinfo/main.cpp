// mxdinfo: what is inside a WinMAX drawing file, and where a broken one breaks.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/text/terminal_text.h"
#include "convert/model/opened_input.h"
#include "convert/model/watched_input.h"
#include "convert/text/json_emitter.h"
#include "diagnosis.h"
#include "drawing_tree.h"
#include "report.h"
#include "tools/option_parser/option_parser.h"

namespace {

// Printed as it stands. The exit statuses, the option names and the rule for --records are decided
// by the code below, so a change there needs a change here.
constexpr const char* help_text =
    "usage: mxdinfo [--records] [--json] [--max-memory MB] FILE.mxd|FOLDER...\n"
    "\n"
    "Shows what is inside a WinMAX drawing file, read by the import plug-in's own\n"
    "reader: the header's counts, each section with its byte offset and size, the\n"
    "layers in use with their record counts, the tables with their sizes and the\n"
    "figure records counted by type; FILE.mxd '-' is standard input (a pipe or a\n"
    "file). When the file cannot be read, the last line says exactly where and\n"
    "why, for example\n"
    "  read fails at byte 1234 (0x4d2): figure record 17 (wx23, LINE), end point:\n"
    "  stream found dead while reading double\n"
    "(the byte offset, the section or figure record, the field and the reader's\n"
    "own message; a field cut short is named where it was cut), and standard\n"
    "error says what is wrong in plain words: empty file, not a WinMAX drawing\n"
    "(it looks like a PDF document), cut short: N of at least M bytes, or\n"
    "damaged at byte N (0xHEX): PLACE: what is wrong.\n"
    "\n"
    "Given several files, or a folder (every *.mxd beneath it, any case; linked\n"
    "folders are not entered), it gives one verdict line per file instead:\n"
    "  a.mxd: ok (63 figure records, 4 layers in use, ...)\n"
    "  b.mxd: cut short: 25,000 of at least 28,672 bytes (reader: ...)\n"
    "  c.mxd: dangling link to 'old/c.mxd'\n"
    "  locked: cannot open the folder: Permission denied\n"
    "and --json gives an array of the objects.\n"
    "\n"
    "options:\n"
    "  --records   also one line per figure record: index, byte offset, type code\n"
    "              and name, layer, record number, colour, line style and width\n"
    "              (one FILE, or with --json)\n"
    "  --json      all of it as one JSON object (keys read, sections, records with\n"
    "              --records, and error on a failed read, with its class and reason)\n"
    "  --max-memory MB\n"
    "              stop reading once the program holds more than MB megabytes and\n"
    "              say so (exit 1, no report). Default: 1024 for a pipe, FIFO or\n"
    "              device, which has no size that bounds its read; none for a file\n"
    "  -h, --help  this text\n"
    "  --version   the program's version\n"
    "\n"
    "A value follows its option after a space or '=' ('--max-memory=512'); a long\n"
    "option may be shortened while it names one option; '--' ends the options.\n"
    "An option given twice is a usage error.\n"
    "\n"
    "exit status: 0 every file was read whole, 1 one could not be read, 2 usage error.\n";

// One line on standard error; names in it may hold control characters.
void say(const std::string& what) { std::cerr << mxd::escaped_for_terminal("mxdinfo: " + what + "\n"); }

// Each value is the row of its option in option_table, because the parser reports an option by its
// index: kMaxMemory is 2, the row of "max-memory". A row added or moved in one list must be added
// or moved in the other.
enum Option { kRecords, kJson, kMaxMemory, kHelp, kVersion };

const std::vector<mxd::OptionSpec> option_table = {
    {"records", 0, mxd::Takes::kNothing, ""},
    {"json", 0, mxd::Takes::kNothing, ""},
    {"max-memory", 0, mxd::Takes::kValue, "megabytes"},
    {"help", 'h', mxd::Takes::kNothing, ""},
    {"version", 0, mxd::Takes::kNothing, ""},
};

struct CommandLine {
  mxdinfo::ReportOptions report;
  bool json = false;
  // Empty when the option was not given. It is passed on that way, so the choice of a default is
  // left to the inspection.
  std::optional<unsigned long long> max_memory_mb;
  std::vector<std::string> operands;  // files and folders, '-' at most once
  bool help = false;
  bool version = false;
};

// Throws mxd::UsageError.
CommandLine read_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  // Looked for ahead of the parse, so that '--bogus --help' shows the help and not a complaint
  // about '--bogus'.
  if (mxd::asks_for_help(args)) {
    line.help = true;
    return line;
  }
  std::vector<std::string>& operands = line.operands;
  mxd::read_command_line(
      args, option_table,
      [&](const mxd::GivenOption& g) {
        switch (g.index) {
          case kRecords: line.report.records = true; break;
          case kJson: line.json = true; break;
          case kMaxMemory:
            try {
              line.max_memory_mb = mxd::memory_limit_of(g.value);
            } catch (const std::invalid_argument& e) {
              // Rethrown as a usage error so that main's one handler reports it, with the exit
              // status of a wrong command line.
              throw mxd::UsageError(e.what());
            }
            break;
          case kHelp: line.help = true; break;
          case kVersion: line.version = true; break;
        }
      },
      [&](const std::string& operand) { operands.push_back(operand); });
  // Help and version need no file, so they leave before the operand checks; '--version' alone is a
  // valid command line.
  if (line.help || line.version) return line;
  if (operands.empty()) throw mxd::UsageError("no input file");
  // Standard input can be read through only once, so a second '-' would find nothing left.
  if (std::count_if(operands.begin(), operands.end(), mxd::is_standard_input) > 1)
    throw mxd::UsageError("standard input ('-') given twice");
  return line;
}

// A file inspected, or why not when the inspection itself failed.
mxdinfo::Inspection inspected(const std::string& path, std::optional<unsigned long long> max_memory_mb) {
  // An exception becomes an Inspection with open_error set, so a file that fails costs one verdict
  // and the loop over the others goes on. bad_alloc is caught first because it is a std::exception
  // too, and its own what() need not mention memory in plain words.
  try {
    return mxdinfo::inspect(path, max_memory_mb);
  } catch (const std::bad_alloc&) {
    mxdinfo::Inspection in;
    in.path = path;
    in.open_error = "out of memory";
    return in;
  } catch (const std::exception& e) {
    mxdinfo::Inspection in;
    in.path = path;
    in.open_error = e.what();
    return in;
  }
}

int standard_output_checked(int status) {
  // Output is buffered, so a full disk may show only when the buffer is written out. Flushing
  // before the test lets such a late failure turn a status of 0 into 1.
  std::cout.flush();
  if (std::cout) return status;
  say(std::string("cannot write the report: ") + std::strerror(errno));
  return 1;
}

// Several files or folders: a verdict line, or a JSON object, for each file.
int inspect_each(const std::vector<std::string>& operands, const mxdinfo::ReportOptions& options, bool json,
                 std::optional<unsigned long long> max_memory_mb) {
  // Filled only for JSON, and from then on its presence picks the form of the output. The array is
  // opened before the first file, so a folder that yields no entries still gives a valid, empty
  // array.
  std::optional<mxd::JsonEmitter> emitter;
  if (json) {
    emitter.emplace(std::cout);
    emitter->begin_array();
  }
  bool all_read = true;
  const auto tell = [&](const mxdinfo::Inspection& in) {
    // Once false it stays false: one file that was not read makes the exit status 1, whatever
    // follows it.
    all_read = all_read && in.read;
    if (emitter)
      mxdinfo::write_json_value(in, options, *emitter);
    else
      std::cout << mxd::escaped_for_terminal(mxdinfo::verdict_line(in)) << '\n';
  };
  for (const std::string& operand : operands) {
    struct stat st {};
    // A failed stat is no reason to stop: '-' and a missing path go on to inspected(), which
    // supplies the verdict or the reason. stat follows links, so a link to a folder counts as a
    // folder here.
    if (::stat(operand.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      tell(inspected(operand, max_memory_mb));
      continue;
    }
    // Linked folders are not entered: a verdict is for the files beneath.
    for (const mxd::TreeEntry& entry : mxd::drawings_beneath(operand)) {
      // An empty problem marks a drawing to inspect; otherwise the entry is reported by its path
      // and problem, without being opened.
      if (entry.problem.empty()) {
        tell(inspected(entry.path, max_memory_mb));
        continue;
      }
      // A loop holds nothing new; a link whose file is gone or a folder
      // that cannot be read keeps files from being looked at.
      all_read = all_read && entry.loop;
      if (emitter)
        mxdinfo::write_json_not_read(entry.path, entry.loop ? "loop" : "cannot open", entry.problem, *emitter);
      else
        std::cout << mxd::escaped_for_terminal(entry.path + ": " + entry.problem) << '\n';
    }
  }
  if (emitter) {
    emitter->end_array();
    emitter->finish();
  }
  return standard_output_checked(all_read ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine command_line;
  try {
    command_line = read_command_line(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const mxd::UsageError& e) {
    return mxd::report_usage_error("mxdinfo", e.what());
  }
  if (command_line.help) {
    std::cout << help_text;
    return 0;
  }
  if (command_line.version) {
    std::cout << "mxdinfo (velder) " WMX_VERSION "\nreader: the import plug-in's own, built in\n";
    return 0;
  }
  const mxdinfo::ReportOptions& options = command_line.report;
  const bool json = command_line.json;
  const std::vector<std::string>& operands = command_line.operands;
  // Asked once, before any file is read, so a refusal ends the run as a usage error with no report
  // begun. An empty string means there is no objection.
  if (std::any_of(operands.begin(), operands.end(), mxd::is_standard_input)) {
    const std::string refusal = mxd::standard_input_refusal();
    if (!refusal.empty()) return mxd::report_usage_error("mxdinfo", refusal);
  }
  const std::optional<unsigned long long>& max_memory_mb = command_line.max_memory_mb;
  struct stat st {};
  // One operand that is not a folder gets the full report. A failed stat counts as a file, so '-'
  // and a missing path come this way too, while a folder takes the form for many files even if it
  // holds a single drawing.
  const bool one_file = operands.size() == 1 && !(::stat(operands[0].c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  if (!one_file) {
    // A verdict is one line with no room for records; a JSON object has a key for them, so the
    // pair of options is accepted.
    if (options.records && !json)
      return mxd::report_usage_error("mxdinfo", "--records shows one FILE; with several, give --json too");
    return inspect_each(operands, options, json, max_memory_mb);
  }
  const std::string& path = operands[0];

  mxdinfo::Inspection inspection;
  try {
    // Called directly and not through inspected(), because here a failure goes to standard error
    // and no report is written.
    inspection = mxdinfo::inspect(path, max_memory_mb);
  } catch (const std::bad_alloc&) {
    say(std::string(path) + ": out of memory");
    return 1;
  } catch (const std::exception& e) {
    say(std::string(path) + ": " + e.what());
    return 1;
  }
  // Tested before the report is written, as is the memory limit below. In both cases even --json
  // writes no object for a single file, unlike inspect_each(), which needs one for each file of
  // its array.
  if (!inspection.open_error.empty()) {
    say("cannot read '" + std::string(path) + "': " + inspection.open_error);
    return 1;
  }
  // What the read found up to the limit says nothing about the file.
  if (inspection.stopped_at_limit_mb) {
    say(std::string(path) + ": " + mxd::out_of_memory(*inspection.stopped_at_limit_mb));
    return 1;
  }
  if (json)
    mxdinfo::write_json(inspection, options, std::cout);
  else
    mxdinfo::write_text(inspection, options, std::cout);
  // The report is flushed before the diagnosis is said, so on a terminal the plain words come
  // last. A failed write makes the status 1 even for a file that was read whole, and the diagnosis
  // is still given.
  const int status = standard_output_checked(inspection.read ? 0 : 1);
  if (const std::optional<mxdinfo::Diagnosis> d = mxdinfo::diagnose(inspection)) say(path + ": " + d->line());
  return status;
}
