// mxdinfo: what is inside a WinMAX drawing file, and where a broken one breaks.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "convert/terminal_text.h"
#include "report.h"

namespace {

constexpr const char* usage_line = "usage: mxdinfo [--records] [--json] FILE.mxd";

constexpr const char* help_text =
    "usage: mxdinfo [--records] [--json] FILE.mxd\n"
    "\n"
    "Shows what is inside a WinMAX drawing file, read by the import plug-in's own\n"
    "reader: the header's counts, each section with its byte offset and size, the\n"
    "layers in use with their record counts, the tables with their sizes and the\n"
    "figure records counted by type. When the file cannot be read, the last line\n"
    "says exactly where and why, for example\n"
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
    "  --help      this text\n"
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
  const char* path = nullptr;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && (arg == "-h" || arg == "--help")) {
      std::cout << help_text;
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

  const mxdinfo::Inspection inspection = mxdinfo::inspect(path);
  if (!inspection.open_error.empty()) {
    say("cannot read '" + std::string(path) + "': " + inspection.open_error);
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
