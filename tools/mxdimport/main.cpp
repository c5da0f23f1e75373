// mxdimport: loads the WinMAX import plug-in, reads one drawing through it
// and writes the model as a summary, JSON, SVG or DXF.
#include <sys/stat.h>

#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "convert/import.h"
#include "convert/model.h"
#include "output_file.h"
#include "convert/plugin_loader.h"
#include "convert/dxf_writer.h"
#include "convert/json_writer.h"
#include "convert/summary_writer.h"
#include "convert/svg_writer.h"

namespace {

// A run that ends with an exit status other than 0, and the line that says why.
struct Failure {
  int status;
  std::string what;
};

constexpr int exit_failed = 1;  // not read, plug-in not loadable, output not written
constexpr int exit_usage = 2;
constexpr int exit_item_failed = 3;

// Every failure ends here: one line on standard error, after whatever went
// to standard output.
int report(std::string_view what, int status) {
  std::cout.flush();
  std::cerr << "mxdimport: " << what << '\n';
  return status;
}

void write_model(const mxd::Model& model, mxd::Format format, std::ostream& out) {
  switch (format) {
    case mxd::Format::kSummary: mxd::write_summary(model, out); break;
    case mxd::Format::kJson: mxd::write_json(model, out); break;
    case mxd::Format::kSvg: mxd::write_svg(model, out, std::cerr); break;
    case mxd::Format::kDxf: mxd::write_dxf(model, out, std::cerr); break;
  }
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int run(const std::vector<std::string>& args) {
  const mxd::Options options = mxd::parse_command_line(args);
  if (options.help) {
    std::cout << mxd::usage_text;
    return 0;
  }
  const mxd::Format format = mxd::output_format(options);
  const bool to_stdout = !options.output || *options.output == "-";
  if (!to_stdout && same_file(*options.output, options.input))
    throw mxd::UsageError("the output " + *options.output + " would replace the input");

  mxd::Plugin plugin(options.plugin.empty() ? mxd::default_plugin_path() : options.plugin);
  // Made before the read, so that an output that cannot be written fails
  // before a long import rather than after it.
  std::optional<mxd::OutputFile> file;
  if (!to_stdout) file.emplace(*options.output);

  mxd::Model model;
  try {
    mxd::import_file(plugin.library_input(), options.input, model, !options.quiet);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // Turned into text here, while the plug-in that may have made it is loaded.
    throw Failure{exit_failed, options.input + ": " + e.what()};
  } catch (...) {
    throw Failure{exit_failed, options.input + ": the plug-in failed with an unknown exception"};
  }

  // The model is written whether or not the read succeeded.
  if (file) {
    write_model(model, format, file->stream());
    file->commit();
  } else {
    write_model(model, format, std::cout);
    std::cout.flush();
    if (!std::cout) throw Failure{exit_failed, "cannot write to standard output"};
  }

  if (!model.read) throw Failure{exit_failed, options.input + ": the plug-in could not read the file"};
  if (options.strict) {
    const std::size_t failed = mxd::num_failed_items(model.items);
    if (failed > 0)
      throw Failure{exit_item_failed,
                    options.input + ": " + std::to_string(failed) + (failed == 1 ? " item" : " items") + " failed"};
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Failure& f) {
    return report(f.what, f.status);
  } catch (const mxd::UsageError& e) {
    return report(std::string(e.what()) + " (see mxdimport --help)", exit_usage);
  } catch (const mxd::PluginError& e) {
    return report(e.what(), exit_failed);
  } catch (const mxd::OutputError& e) {
    return report(e.what(), exit_failed);
  } catch (const std::bad_alloc&) {
    return report("out of memory", exit_failed);
  } catch (const std::exception& e) {
    return report(e.what(), exit_failed);
  } catch (...) {
    return report("unknown error", exit_failed);
  }
}
