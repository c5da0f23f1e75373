// mxdinfo: what is inside a WinMAX drawing file, and where a broken one breaks.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "convert/text/terminal_text.h"
#include "convert/model/opened_input.h"
#include "convert/model/watched_input.h"
#include "report.h"

namespace {

constexpr const char* usage_line = "usage: mxdinfo [--records] [--json] [--max-memory MB] FILE.mxd";

constexpr const char* help_text =
    "usage: mxdinfo [--records] [--json] [--max-memory MB] FILE.mxd\n"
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
    "own message; a field cut short is named where it was cut).\n"
    "\n"
    "options:\n"
    "  --records   also one line per figure record: index, byte offset, type code\n"
    "              and name, layer, record number, colour, line style and width\n"
    "  --json      all of it as one JSON object (keys read, sections, records with\n"
    "              --records, and error on a failed read)\n"
    "  --max-memory MB\n"
    "              stop reading once the program holds more than MB megabytes and\n"
    "              say so (exit 1, no report). Default: 1024 for a pipe, FIFO or\n"
    "              device, which has no size that bounds its read; none for a file\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "exit status: 0 the file was read whole, 1 it could not be read, 2 usage error.\n";

// One line on standard error; names in it may hold control characters.
void say(const std::string& what) { std::cerr << mxd::escaped_for_terminal("mxdinfo: " + what + "\n"); }

int usage_error(const std::string& why) {
  say(why);
  std::cerr << usage_line << '\n';
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  mxdinfo::ReportOptions options;
  bool json = false;
  std::optional<unsigned long long> max_memory_mb;
  const char* path = nullptr;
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
    } else if (path != nullptr) {
      return usage_error("more than one input file");
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) return usage_error("no input file");
  if (mxd::is_standard_input(path)) {
    const std::string refusal = mxd::standard_input_refusal();
    if (!refusal.empty()) return usage_error(refusal);
  }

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
  std::cout.flush();
  if (!std::cout) {
    say(std::string("cannot write the report: ") + std::strerror(errno));
    return 1;
  }
  return inspection.read ? 0 : 1;
}
