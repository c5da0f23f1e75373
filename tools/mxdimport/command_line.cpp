#include "command_line.h"

#include <algorithm>
#include <cctype>

namespace mxd {
namespace {

std::optional<Format> format_named(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name == "json") return Format::kJson;
  if (name == "svg") return Format::kSvg;
  if (name == "dxf") return Format::kDxf;
  return std::nullopt;
}

}  // namespace

const char usage_text[] =
    "usage: mxdimport [--plugin LIB] [--format json|svg|dxf] [-o OUT] [--strict] [--quiet] FILE.mxd\n"
    "\n"
    "Reads a WinMAX drawing through the import plug-in and writes what it gives.\n"
    "\n"
    "  --plugin LIB     the plug-in to load (default: libvelder.so beside mxdimport)\n"
    "  --format FORMAT  json, svg or dxf (default: from the extension of OUT; json for -o -)\n"
    "  -o OUT           write the model to OUT ('-' for standard output);\n"
    "                   without it a short summary goes to standard output\n"
    "  --strict         exit with 3 when the file was read but an item failed\n"
    "  --quiet          do not echo the plug-in's messages to standard error\n"
    "  --help           show this text\n"
    "\n"
    "Exit status: 0 read, 1 not read or plug-in not loadable or output not written,\n"
    "2 usage error, 3 an item failed (with --strict).\n";

Options parse_command_line(const std::vector<std::string>& args) {
  Options options;
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      options.help = true;
      return options;
    }
  }

  bool have_input = false;
  bool only_operands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* what) -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs " + what);
      return args[++i];
    };
    auto once = [&](bool given) {
      if (given) throw UsageError(a + " given twice");
    };
    if (!only_operands && a == "--") {
      only_operands = true;
    } else if (!only_operands && a == "--plugin") {
      once(!options.plugin.empty());
      options.plugin = value("a library");
      if (options.plugin.empty()) throw UsageError("--plugin needs a library");
    } else if (!only_operands && a == "--format") {
      once(options.format.has_value());
      const std::string& name = value("json, svg or dxf");
      options.format = format_named(name);
      if (!options.format) throw UsageError("unknown format '" + name + "' (json, svg or dxf)");
    } else if (!only_operands && a == "-o") {
      once(options.output.has_value());
      options.output = value("an output file");
      if (options.output->empty()) throw UsageError("-o needs an output file");
    } else if (!only_operands && a == "--strict") {
      options.strict = true;
    } else if (!only_operands && a == "--quiet") {
      options.quiet = true;
    } else if (!only_operands && a.size() > 1 && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else {
      if (have_input) throw UsageError("more than one input file ('" + options.input + "' and '" + a + "')");
      if (a.empty()) throw UsageError("the input file name is empty");
      options.input = a;
      have_input = true;
    }
  }
  if (!have_input) throw UsageError("no input file");
  return options;
}

Format output_format(const Options& options) {
  if (!options.output) {
    if (options.format) throw UsageError("--format needs -o OUT (-o - for standard output)");
    return Format::kSummary;
  }
  if (options.format) return *options.format;
  const std::string& out = *options.output;
  if (out == "-") return Format::kJson;
  const std::string::size_type dot = out.rfind('.');
  const std::string::size_type slash = out.rfind('/');
  std::optional<Format> format;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) format = format_named(out.substr(dot + 1));
  if (!format) throw UsageError("cannot tell the format of " + out + " from its extension; use --format json|svg|dxf");
  return *format;
}

}  // namespace mxd
