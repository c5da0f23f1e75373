// mxdinfo: what is inside a WinMAX drawing file, and where a broken one breaks.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "convert/text/terminal_text.h"
#include "convert/model/watched_input.h"
#include "convert/text/json_emitter.h"
#include "diagnosis.h"
#include "drawing_tree.h"
#include "report.h"

namespace {

constexpr const char* usage_line = "usage: mxdinfo [--records] [--json] [--max-memory MB] FILE.mxd|FOLDER...";

constexpr const char* help_text =
    "usage: mxdinfo [--records] [--json] [--max-memory MB] FILE.mxd|FOLDER...\n"
    "\n"
    "Shows what is inside a WinMAX drawing file, read by the import plug-in's own\n"
    "reader: the header's counts, each section with its byte offset and size, the\n"
    "layers in use with their record counts, the tables with their sizes and the\n"
    "figure records counted by type. When the file cannot be read, the last line\n"
    "says exactly where and why, for example\n"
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
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "exit status: 0 every file was read whole, 1 one could not be read, 2 usage error.\n";

// One line on standard error; names in it may hold control characters.
void say(const std::string& what) { std::cerr << mxd::escaped_for_terminal("mxdinfo: " + what + "\n"); }

int usage_error(const std::string& why) {
  say(why);
  std::cerr << usage_line << '\n';
  return 2;
}

// A file inspected, or why not when the inspection itself failed.
mxdinfo::Inspection inspected(const std::string& path, std::optional<unsigned long long> max_memory_mb) {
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
  std::cout.flush();
  if (std::cout) return status;
  say(std::string("cannot write the report: ") + std::strerror(errno));
  return 1;
}

// Several files or folders: a verdict line, or a JSON object, for each file.
int inspect_each(const std::vector<std::string>& operands, const mxdinfo::ReportOptions& options, bool json,
                 std::optional<unsigned long long> max_memory_mb) {
  std::optional<mxd::JsonEmitter> emitter;
  if (json) {
    emitter.emplace(std::cout);
    emitter->begin_array();
  }
  bool all_read = true;
  const auto tell = [&](const mxdinfo::Inspection& in) {
    all_read = all_read && in.read;
    if (emitter)
      mxdinfo::write_json_value(in, options, *emitter);
    else
      std::cout << mxd::escaped_for_terminal(mxdinfo::verdict_line(in)) << '\n';
  };
  for (const std::string& operand : operands) {
    struct stat st {};
    if (::stat(operand.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      tell(inspected(operand, max_memory_mb));
      continue;
    }
    for (const mxd::TreeEntry& entry : mxd::drawings_beneath(operand)) {
      if (entry.error_number == 0) {
        tell(inspected(entry.path, max_memory_mb));
        continue;
      }
      mxdinfo::Inspection folder;
      folder.path = entry.path;
      folder.open_error = std::strerror(entry.error_number);
      tell(folder);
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
  mxdinfo::ReportOptions options;
  bool json = false;
  std::optional<unsigned long long> max_memory_mb;
  std::vector<std::string> operands;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    constexpr std::string_view max_memory = "--max-memory";
    const bool is_max_memory =
        arg.rfind(max_memory, 0) == 0 && (arg.size() == max_memory.size() || arg[max_memory.size()] == '=');
    if (!options_ended && is_max_memory) {
      if (max_memory_mb) return usage_error("--max-memory given twice");
      std::string value;
      if (arg.size() > max_memory.size())
        value = arg.substr(max_memory.size() + 1);
      else if (i + 1 < argc)
        value = argv[++i];
      else
        return usage_error("--max-memory needs megabytes");
      try {
        max_memory_mb = mxd::memory_limit_of(value);
      } catch (const std::invalid_argument& e) {
        return usage_error(e.what());
      }
    } else if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && (arg == "-h" || arg == "--help")) {
      std::cout << help_text;
      return 0;
    } else if (!options_ended && arg == "--version") {
      std::cout << "mxdinfo (velder) " WMX_VERSION "\nreader: the import plug-in's own, built in\n";
      return 0;
    } else if (!options_ended && arg == "--records") {
      options.records = true;
    } else if (!options_ended && arg == "--json") {
      json = true;
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option '" + arg + "'");
    } else {
      operands.push_back(argv[i]);
    }
  }
  if (operands.empty()) return usage_error("no input file");
  struct stat st {};
  const bool one_file = operands.size() == 1 && !(::stat(operands[0].c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  if (!one_file) {
    if (options.records && !json) return usage_error("--records shows one FILE; with several, give --json too");
    return inspect_each(operands, options, json, max_memory_mb);
  }
  const std::string& path = operands[0];

  mxdinfo::Inspection inspection;
  try {
    inspection = mxdinfo::inspect(path, max_memory_mb);
  } catch (const std::bad_alloc&) {
    say(std::string(path) + ": out of memory");
    return 1;
  } catch (const std::exception& e) {
    say(std::string(path) + ": " + e.what());
    return 1;
  }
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
  const int status = standard_output_checked(inspection.read ? 0 : 1);
  if (const std::optional<mxdinfo::Diagnosis> d = mxdinfo::diagnose(inspection)) say(path + ": " + d->line());
  return status;
}
