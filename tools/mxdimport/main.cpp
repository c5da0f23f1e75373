// mxdimport: loads the WinMAX import plug-in, reads a drawing through it and
// writes the model as a summary, JSON, SVG, DXF, PDF, PNG or an HTML viewer;
// with -d OUTDIR, many drawings in worker processes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batch.h"
#include "command_line.h"
#include "convert/convert.h"
#include "convert/drawing/drawing.h"
#include "convert/model/import.h"
#include "convert/model/model.h"
#include "convert/model/opened_input.h"
#include "convert/model/plugin_loader.h"
#include "diagnosis.h"
#include "failures.h"
#include "input_lines.h"
#include "output_file.h"
#include "pdf_book.h"
#include "support/leave_now.h"
#include "temp_files.h"

// The version the program gives, and records with what a batch writes. A
// test build makes a second program that claims another, to show that a new
// version converts everything again.
#ifndef MXDIMPORT_VERSION
#define MXDIMPORT_VERSION WMX_VERSION
#endif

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
  if (!what.empty()) mxd::print_failure(what);
  return status;
}

// The output is committed: the model and the plug-in's objects need not be
// freed one by one, which on a large drawing takes as long as a writer.
int leave(int status) {
  status = mxd::with_standard_output_checked(status);
  std::fflush(nullptr);
  support::leave_now(status);
}

bool same_file(const std::string& output, const std::string& input) {
  struct stat so {}, si {};
  const int input_status = mxd::is_standard_input(input) ? ::fstat(STDIN_FILENO, &si) : ::stat(input.c_str(), &si);
  return ::stat(output.c_str(), &so) == 0 && input_status == 0 && so.st_dev == si.st_dev && so.st_ino == si.st_ino;
}

// A file manager runs the thumbnailer on every drawing a user merely passes
// by, so a hostile file may cost seconds and memory, never the session. The
// hard limit a second on lets SIGXCPU remove the temporary file first.
void limit_thumbnailer() {
  const rlimit cpu{10, 11};
  if (::setrlimit(RLIMIT_CPU, &cpu) != 0) throw Failure{exit_failed, "cannot limit the processor time"};
#ifndef WMX_SANITIZED  // the sanitizers reserve far more address space than they use
  const rlim_t bytes = rlim_t{512} << 20;
  const rlimit space{bytes, bytes};
  if (::setrlimit(RLIMIT_AS, &space) != 0) throw Failure{exit_failed, "cannot limit the address space"};
#endif
}

// Other programs' files share the extension; they are turned away before
// the plug-in loads. Only a regular file: a FIFO could hold the read forever.
void check_drawing_mark(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw Failure{exit_failed, path + ": " + std::strerror(errno)};
  struct stat st {};
  char head[6] = {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool marked = regular && ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                      std::memcmp(head, "$mxd$", sizeof head) == 0;  // with its NUL
  ::close(fd);
  if (!regular) throw Failure{exit_failed, path + ": not a regular file"};
  if (!marked) throw Failure{exit_failed, path + ": not a WinMAX drawing"};
}

// The program's version, the plug-in it loads and what draws its pictures.
std::string version_text(const mxd::Options& options) {
  std::string text = "mxdimport (velder) " MXDIMPORT_VERSION "\n";
  try {
    mxd::Plugin plugin(options.plugin.empty() ? mxd::default_plugin_path() : options.plugin);
    const mxd::Registration r = mxd::registration_of(plugin.library_input());
    text += "plug-in: " + r.library_name + " (" + r.format_name + ") from " + plugin.path() + "\n";
  } catch (const mxd::PluginError& e) {
    text += "plug-in: " + std::string(e.what()) + "\n";
  }
  return text + mxd::output_library_versions();
}

int run(const std::vector<std::string>& args) {
  const mxd::Options options = mxd::parse_command_line(args);
  if (options.help) {
    std::cout << mxd::usage_text();
    return 0;
  }
  if (options.version) {
    std::cout << version_text(options);
    return 0;
  }
  const bool from_stdin = mxd::is_standard_input(options.input);
  if (options.output_dir) {
    for (const std::string& input : options.inputs)
      if (mxd::is_standard_input(input))
        throw mxd::UsageError("a batch does not read standard input ('-'): convert it on its own, with -o OUT");
    if (!options.one_pdf) return mxd::run_batch(options, MXDIMPORT_VERSION);
    return mxd::run_batch(options, MXDIMPORT_VERSION,
                          [&options](const std::vector<mxd::JobState>& states,
                                     const std::shared_ptr<const mxd::OpenFolder>& output_dir) {
                            return mxd::gather_one_pdf(options, states, output_dir);
                          });
  }
  if (options.inputs.size() > 1) return leave(mxd::run_pdf_book(options));
  if (from_stdin && options.thumbnail)
    throw mxd::UsageError("--thumbnail reads a file by its name, not standard input ('-')");
  if (from_stdin) {
    const std::string refusal = mxd::standard_input_refusal();
    if (!refusal.empty()) throw mxd::UsageError(refusal);
  }
  struct stat input_stat {};
  if (!options.thumbnail && !from_stdin && ::stat(options.input.c_str(), &input_stat) == 0 &&
      S_ISDIR(input_stat.st_mode))
    throw mxd::UsageError("'" + options.input + "' is a folder: to convert the drawings in a folder, give -d OUTDIR");
  if (options.thumbnail) {
    limit_thumbnailer();
    check_drawing_mark(options.input);
  }
  const mxd::Format format = mxd::output_format(options, options.output && mxd::names_a_stream(*options.output));
  const bool to_stdout = !options.output || *options.output == "-";
  if (!to_stdout && same_file(*options.output, options.input))
    throw mxd::UsageError("the output " + *options.output + " would replace the input");
  for (const std::string& line : mxd::options_without_effect(options, {format})) mxd::print_failure("warning: " + line);
  // Before the import, so that an output that cannot be written fails at
  // once rather than after a long read.
  std::optional<mxd::OutputTarget> target;
  if (!to_stdout) target = mxd::OutputTarget::resolve(*options.output);

  mxd::Plugin plugin(options.plugin.empty() ? mxd::default_plugin_path() : options.plugin);
  std::optional<mxd::OpenedInput> input;
  try {
    input.emplace(mxd::OpenedInput::open(options.input, options.max_memory_mb));
  } catch (const std::system_error& e) {
    throw Failure{exit_failed, options.input + ": " + e.what()};
  }
  // A streamed format writes as the import goes, to a file made once the
  // read has succeeded; on standard output the model and the summary of a
  // failed read still say what happened.
  std::optional<mxd::OutputFile> file;
  const auto open = [&](std::size_t, bool read) -> std::ostream* {
    if (!target) return &std::cout;
    if (!read) return nullptr;
    return &file.emplace(*target).stream();
  };
  // What the input gives on standard error is held and printed grouped
  // once the conversion is over, or with -v printed as it comes.
  mxd::InputPrinter printer(options.input, options.verbose ? mxd::InputLines::Mode::kEach : mxd::InputLines::Mode::kGrouped);
  mxd::Conversion conversion;
  conversion.formats = {format};
  conversion.drawing = &options.drawing;
  conversion.messages = options.quiet ? nullptr : &printer;
  conversion.warnings = &printer.warnings();
  conversion.release_input = [&plugin] { plugin.end_input(); };
  mxd::Model model;
  const mxd::ConversionResult result = mxd::convert(plugin.library_input(), *input, conversion, open, model);
  printer.print_held();

  if (!result.read) {
    // A model lost on the way to standard output is said first.
    if (!target) mxd::with_standard_output_checked(0);
    const auto why = result.refused ? mxdinfo::diagnose_failed_read(*input, options.max_memory_mb) : std::nullopt;
    throw Failure{exit_failed, options.input + ": " + (why ? why->line(result.plugin_said) : result.read_failure)};
  }
  const mxd::OutputOutcome& written = result.outputs.front();
  if (!written.written) {
    file.reset();  // its temporary file goes with it
    // The drawing itself keeps the format out; a writer's error names its file.
    if (written.ruled_out_by_drawing) throw Failure{exit_usage, options.input + ": " + written.why_not};
    throw Failure{exit_failed, written.why_not};
  }
  if (file) file->commit();
  if (options.verbose && written.sheet)
    mxd::print_sheet(options.input, target ? *options.output : "standard output", *written.sheet);

  int status = 0;
  if (options.strict) {
    const std::size_t failed = result.failed_items.size();
    mxd::FailureCounts counts;
    mxd::count_failures(result.failed_items, counts);
    if (failed > 0)
      status = report(options.input + ": " + std::to_string(failed) + (failed == 1 ? " item" : " items") +
                          " failed: " + mxd::failure_counts_text(counts),
                      exit_item_failed);
  }
  return leave(status);
}

int run_and_report(const std::vector<std::string>& args) {
  try {
    return run(args);
  } catch (const Failure& f) {
    return report(f.what, f.status);
  } catch (const mxd::UsageError& e) {
    return mxd::report_usage_error("mxdimport", e.what());
  } catch (const mxd::PageError& e) {
    return report(e.what(), exit_usage);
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

}  // namespace

int main(int argc, char** argv) {
  mxd::open_closed_standard_descriptors();
  mxd::keep_standard_output_errors();
  mxd::remove_temporary_files_on_signals();
  mxd::escape_controls_on_cerr();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = mxd::with_standard_output_checked(run_and_report(args));
  // A thumbnailer's caller knows only made or not made.
  const bool thumbnail = !args.empty() && args[0] == "--thumbnail";
  return thumbnail && status != 0 ? exit_failed : status;
}
