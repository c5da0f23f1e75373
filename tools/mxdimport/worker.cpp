#include "worker.h"

#include <poll.h>
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>

#include "convert/convert.h"
#include "convert/drawing/drawing.h"
#include "convert/model/opened_input.h"
#include "convert/model/plugin_loader.h"
#include "diagnosis.h"
#include "failures.h"
#include "input_lines.h"
#include "output_tree.h"
#include "support/leave_now.h"
#include "temp_files.h"
#include "worker_result.h"

namespace mxd {
namespace {

constexpr int exit_failed = 1;

// The extent of what the drawing formats draw, for the report. Their
// warnings have been given already.
std::optional<PlaneExtent> drawn_extent(const Model& model, const LayerChoice& layers) {
  std::ostream ignored(nullptr);
  try {
    const Drawing drawing = prepare_drawing(model, layers, ignored);
    if (drawing.extent.empty) return std::nullopt;
    const Extent& e = drawing.extent;
    return PlaneExtent{e.min[0], e.min[1], e.max[0], e.max[1]};
  } catch (const PageError&) {
    return std::nullopt;  // nothing on the chosen layers
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // the outputs, written already, matter more than their measure
  }
}

bool batch_is_gone(int lifeline_fd) {
  pollfd p{lifeline_fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}


[[noreturn]] void send_and_leave(int result_fd, const WorkerResult& result, int code) {
  try {
    write_all(result_fd, encode(result));
  } catch (const std::bad_alloc&) {
    code = worker_out_of_memory;
  }
  std::cerr.flush();
  support::leave_now(code != 0 ? code : result.status == JobStatus::kOk ? 0 : exit_failed);
}

// Every output that the drawing allows is written; one that the drawing
// itself keeps out (it does not fit the paper) is left out with its reason,
// and the others are still written. All that are written appear together.
// An output that the batch found up to date is not written again.
WorkerResult convert_job(const BatchJob& job, const Work& work, int result_fd) {
  WorkerResult r;
  std::vector<std::size_t> chosen;  // the outputs written, by their index in the job
  for (std::size_t i = 0; i < job.outputs.size(); ++i)
    if (!job.keeps(i)) chosen.push_back(i);
  // Checked before the read, as for a single output.
  std::vector<OutputTarget> targets;
  try {
    const std::shared_ptr<const OpenFolder> folder = make_folder_beneath(work.output_dir, job.output_folder);
    for (std::size_t i : chosen) targets.push_back(OutputTarget::beneath(folder, output_name(job.outputs[i])));
  } catch (const OutputError& e) {
    r.reason = e.what();
    print_failure(job.input + ": not written: " + r.reason);
    r.status = JobStatus::kNotWritten;
    return r;
  }

  const Options& options = work.options;
  Plugin plugin(options.plugin.empty() ? default_plugin_path() : options.plugin);
  // The worker's address space is limited as a whole (--max-memory).
  OpenedInput input = OpenedInput::open(job.input, std::nullopt, false);
  std::vector<std::unique_ptr<OutputFile>> files(targets.size());
  std::string cannot_open;
  const auto open = [&](std::size_t k, bool read) -> std::ostream* {
    if (!read || !cannot_open.empty()) return nullptr;
    try {
      files[k] = std::make_unique<OutputFile>(targets[k]);
    } catch (const OutputError& e) {
      cannot_open = e.what();
      return nullptr;
    }
    return &files[k]->stream();
  };
  // Each line as it comes, straight through the pipe, so that nothing is
  // lost when the worker dies; the batch groups them.
  InputPrinter printer(job.input, InputLines::Mode::kEach);
  Conversion conversion;
  for (std::size_t i : chosen) conversion.formats.push_back(work.formats[i]);
  conversion.drawing = &options.drawing;
  conversion.messages = options.quiet ? nullptr : &printer;
  conversion.warnings = &printer.warnings();
  Model model;
  const ConversionResult c = convert(plugin.library_input(), input, conversion, open, model);
  r.read = c.read;
  r.messages = c.messages;
  r.num_items = c.num_items;
  r.failed_items = c.failed_items;
  r.contours = c.contours;
  if (c.read) r.figures = DrawingFigures{c.counts, c.layers, drawn_extent(model, options.drawing.layers)};
  if (!c.read) {
    r.broken = c.refused;
    // The worker's address space is limited as a whole: the inspection is bounded with the read.
    const auto why = c.refused ? mxdinfo::diagnose_failed_read(input, std::nullopt) : std::nullopt;
    if (why) {
      r.broken_class = mxdinfo::broken_kind_name(why->kind);
      r.broken_what = why->what;
      r.reason = why->line();
      print_failure(job.input + ": " + why->line(c.plugin_said));
    } else {
      r.reason = c.read_failure;
      print_failure(job.input + ": " + r.reason);
    }
    return r;
  }

  try {
    if (!cannot_open.empty()) throw OutputError(cannot_open);
    r.left_out.assign(job.outputs.size(), {});
    std::vector<OutputFile*> written;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      const std::size_t i = chosen[k];
      const OutputOutcome& outcome = c.outputs[k];
      if (outcome.ruled_out_by_drawing) {
        print_failure(job.input + ": " + job.outputs[i] + " not written: " + outcome.why_not);
        r.left_out[i] = outcome.why_not;
        files[k].reset();  // its temporary file goes with it
      } else if (!outcome.written) {
        throw OutputError(outcome.why_not);
      } else {
        written.push_back(files[k].get());
      }
    }
    const int lifeline = work.lifeline_fd;
    OutputFile::commit_all(written, [lifeline] { return !batch_is_gone(lifeline); });
    r.sheets.assign(job.outputs.size(), std::nullopt);
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      const std::optional<Sheet>& sheet = c.outputs[k].sheet;
      if (!sheet || !c.outputs[k].written) continue;
      r.sheets[chosen[k]] = sheet;
      if (options.verbose) print_sheet(job.input, job.outputs[chosen[k]], *sheet);
    }
    const std::size_t in_place = job.outputs.size() - chosen.size() + written.size();
    r.status = in_place == job.outputs.size() ? JobStatus::kOk
               : in_place == 0                ? JobStatus::kNotWritten
                                              : JobStatus::kPartlyWritten;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    r.reason = e.what();
    print_failure(job.input + ": not written: " + r.reason);
    r.status = JobStatus::kNotWritten;
    r.left_out.clear();
    r.sheets.clear();
  }
  // The outputs are in place: the worker leaves while the model still lives,
  // instead of freeing it and the plug-in's objects one by one.
  send_and_leave(result_fd, r, 0);
}

}  // namespace

[[noreturn]] void run_worker(const BatchJob& job, const Work& work, int result_fd) {
  // This process removes its temporary files and dies of the signal like a
  // single run; it gets SIGTERM when its slot ends, so that it removes them
  // then too.
  remove_temporary_files_on_signals();
  WorkerResult result;
  int code = 0;
  try {
    result = convert_job(job, work, result_fd);
  } catch (const std::bad_alloc&) {
    result = WorkerResult();
    result.status = JobStatus::kOutOfMemory;
    code = worker_out_of_memory;
  } catch (const std::exception& e) {
    result.reason = e.what();
    print_failure(job.input + ": " + result.reason);
    result.status = JobStatus::kFailed;
  }
  send_and_leave(result_fd, result, code);
}

}  // namespace mxd
