// The supervisor of a batch: the plan checked, the slots that fork the
// workers, the hand-out of inputs, the time and memory limits, the
// interrupts; what it tells goes through batch_report.h.
#include "batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "batch_plan.h"
#include "batch_report.h"
#include "convert/text/encoding.h"
#include "convert/convert.h"
#include "convert/model/opened_input.h"
#include "convert/text/numbers.h"
#include "convert/formats/ordered_chunks.h"
#include "convert/model/content_hash.h"
#include "convert/model/plugin_loader.h"
#include "convert/text/terminal_text.h"
#include "failures.h"
#include "input_lines.h"
#include "manifest.h"
#include "output_file.h"
#include "output_tree.h"
#include "report_file.h"
#include "temp_files.h"
#include "worker.h"
#include "worker_pool.h"
#include "worker_result.h"

namespace mxd {
namespace {

constexpr int exit_failed = 1;
// A long batch keeps its manifest this many finished inputs behind at most.
constexpr std::size_t inputs_between_manifest_saves = 256;

// A worker that was killed could not remove its temporary files. They are
// found as the worker made them, never through a link.
void remove_temporary_files_of(const BatchJob& job, const std::shared_ptr<const OpenFolder>& output_dir, pid_t worker) {
  const std::shared_ptr<const OpenFolder> folder = find_folder_beneath(output_dir, job.output_folder);
  if (!folder) return;
  for (const std::string& out : job.outputs)
    ::unlinkat(folder->fd(), temporary_name_for(output_name(out), worker).c_str(), 0);
}

// What ended a worker that could not say so itself, as the line under its input.
std::string ending_line(const BatchJob& job, const JobOutcome& outcome, const Options& options) {
  std::string what;
  switch (outcome.status) {
    case JobStatus::kCrashed:
      what = "the worker crashed (signal " + std::to_string(outcome.signal_number) + ", " +
             strsignal(outcome.signal_number) + ")";
      break;
    case JobStatus::kTimeout: {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", options.timeout_seconds);
      what = "stopped after " + std::string(seconds) + " s (--timeout)";
      break;
    }
    case JobStatus::kOutOfMemory:
      what = options.max_memory_mb
                 ? "out of memory (the limit is " + std::to_string(*options.max_memory_mb) + " MB; --max-memory)"
                 : std::string("out of memory");
      break;
    default:
      return {};
  }
  return escaped_for_terminal("mxdimport: " + job.input + ": " + what + "\n");
}

}  // namespace

JobOutcome run_job(const BatchJob& job, std::uint64_t index, const Work& work, SlotSide& slot) {
  const WorkerLimits limits{work.options.timeout_seconds, work.options.max_memory_mb};
  const WorkerEnding ending =
      slot.run_worker(index, limits, [&](int result_fd) { run_worker(job, work, result_fd); });
  JobOutcome outcome;
  if (!ending.started) {
    outcome.messages =
        escaped_for_terminal("mxdimport: " + job.input + ": cannot start a worker: " + ending.cannot_start + "\n");
    return outcome;
  }
  // The worker said each line as it came, so that one that died lost none;
  // they are grouped here.
  InputLines lines(job.input, work.options.verbose ? InputLines::Mode::kEach : InputLines::Mode::kGrouped);
  lines.add_text(ending.messages);
  lines.finish();
  outcome.messages = lines.text();
  outcome.seconds = ending.seconds;
  outcome.result = decode(ending.result);
  if (!ending.exited) {
    outcome.status = ending.timed_out ? JobStatus::kTimeout : JobStatus::kCrashed;
    outcome.signal_number = ending.signal_number;
    outcome.result.reset();
  } else if (outcome.result) {
    outcome.status = outcome.result->status;
  } else {
    outcome.status = ending.exit_code == worker_out_of_memory ? JobStatus::kOutOfMemory : JobStatus::kFailed;
  }
  if (!ending.exited || !outcome.result) remove_temporary_files_of(job, work.output_dir, ending.pid);
  outcome.messages += ending_line(job, outcome, work.options);
  return outcome;
}

namespace {

// ---- the batch ----

class Batch {
 public:
  Batch(const Options& options, const std::string& program_version, const BatchFinished& finished)
      : finished_(finished),
        options_(with_shared_threads(options)),
        formats_(batch_formats(options)),
        jobs_at_once_(options.jobs != 0 ? options.jobs : available_processors()),
        report_(options_, ::isatty(STDERR_FILENO) == 1) {
    makers_.program = program_version;
    for (Format f : formats_) shaping_.push_back(shaping_options(f, options_.drawing));
  }

  int run() {
    // Read once: --files-from may be standard input.
    inputs_ = batch_inputs(options_);
    std::vector<BatchJob> jobs = plan_batch(inputs_, *options_.output_dir, formats_, options_.walk);
    check_batch_files(jobs, *options_.output_dir, options_.report);
    const ReportFormat report_form = options_.report ? report_format(options_) : ReportFormat::kJson;
    // What would fail every input fails the batch before it starts.
    // A report inside OUTDIR waits for OUTDIR to be made.
    const bool report_on_standard_output = options_.report == "-";
    const bool report_in_output_dir =
        options_.report && !report_on_standard_output && report_inside(*options_.report, *options_.output_dir);
    if (report_on_standard_output)
      report_target_ = OutputTarget::descriptor(STDOUT_FILENO, "standard output");
    else if (options_.report && !report_in_output_dir)
      report_target_ = OutputTarget::resolve(*options_.report);
    Plugin probe(options_.plugin.empty() ? default_plugin_path() : options_.plugin);
    for (const std::string& line : options_without_effect(options_, formats_)) print_failure("warning: " + line);
    try {
      makers_.plugin = content_hash_of_file(probe.path());
    } catch (const std::system_error&) {
      makers_.plugin.clear();
    }
    if (options_.dry_run) return tell_plan(std::move(jobs));
    try {
      output_dir_ = make_output_dir(*options_.output_dir);
    } catch (const OutputError& e) {
      throw UsageError(e.what());  // the command names a folder that cannot be
    }
    lock_.emplace(*output_dir_);
    read_manifest();
    if (report_in_output_dir) report_target_ = report_inside_output_dir(*options_.report);
    if (report_target_) {
      keep_standard_output_for_the_report();
      report_file_.emplace(*report_target_, report_form, options_, formats_,
                           ReportFile::Run{makers_.program, makers_.plugin});
      report_file_->start();
    }
    int lifeline[2];
    if (::pipe2(lifeline, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    lifeline_fd_ = lifeline[1];
    const Work work{options_, formats_, output_dir_, lifeline[0]};

    // An interrupt stops the batch, which then writes its report and ends.
    note_ending_signals();
    report_.start();
    start_slots(jobs, work);
    ::close(lifeline[0]);
    for (BatchJob& job : jobs) {
      JobState state;
      state.job = std::move(job);
      report_.states().push_back(std::move(state));
    }
    std::size_t next = 0;
    while (noted_ending_signal() == 0) {
      for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        if (!slots_.idle(slot)) continue;
        next = next_to_run(next);
        if (next == report_.states().size()) break;
        hand_out(slot, next++);
      }
      report_.print_finished_in_order();
      if (!slots_.any_busy()) break;
      wait_for_slots();
    }
    stop_slots();
    for (JobState& s : report_.states()) s.done = true;  // what never ran stays "not run"
    report_.print_finished_in_order();
    report_.clear_progress();
    if (options_.delete_outputs && may_delete_ && noted_ending_signal() == 0) delete_outputs_of_gone_inputs(false);
    save_manifest();
    if (noted_ending_signal() != 0) report_.print_interruption();
    const int finished_status =
        finished_ && noted_ending_signal() == 0 ? finished_(report_.states(), output_dir_) : 0;
    report_.print_closing_line();
    report_.print_failures_again(report_target_.has_value());
    const bool report_failed = report_file_ && !report_file_->finish(report_.states(), report_.totals());
    if (noted_ending_signal() != 0) {
      std::cout.flush();
      raise_noted_ending_signal();
    }
    return manifest_failed_ || report_failed ? exit_failed : std::max(report_.exit_status(), finished_status);
  }

 private:
  // A report on standard output has it to itself: what the batch prints
  // there (its result lines and its closing line) goes to standard error.
  void keep_standard_output_for_the_report() {
    if (report_target_->kind() != OutputTarget::Kind::kDescriptor || report_target_->descriptor() != STDOUT_FILENO)
      return;
    std::cout.flush();
    const int report_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (report_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
      throw std::runtime_error(std::string("dup: ") + std::strerror(errno));
    report_target_ = OutputTarget::descriptor(report_fd, "standard output");
  }

  // Input `index` has ended, so the report may say so.
  void ended(std::size_t index) {
    if (report_file_) report_file_->input_done(report_.states()[index], index);
  }

  // The sheet that output `i` of `job` was drawn on, as the manifest has it
  // from the run that wrote it.
  static std::optional<Sheet> recorded_sheet(const ManifestEntry* entry, const BatchJob& job, std::size_t i) {
    if (entry == nullptr) return std::nullopt;
    const std::string inside = output_inside(job, i);
    for (const RecordedOutput& out : entry->outputs)
      if (out.file == inside) return out.sheet;
    return std::nullopt;
  }

  // A manifest that cannot be trusted counts as absent, and says so once.
  void read_manifest() {
    manifest_ = Manifest::read(*output_dir_);
    may_delete_ = manifest_.trusted();
    if (may_delete_) return;
    std::string line = output_dir_->path_of(manifest_name) + " " + manifest_.distrust() + ": taken as absent";
    if (options_.update) line += ", so every input is converted";
    if (options_.delete_outputs) line += " and --delete deletes nothing";
    print_failure(line);
  }

  void save_manifest() {
    inputs_since_save_ = 0;
    if (!manifest_.changed()) return;
    try {
      manifest_.write(output_dir_);
    } catch (const OutputError& e) {
      // The old one stays; it names outputs by their size and time, so none
      // rewritten since can pass for one it lists.
      if (!manifest_failed_) print_failure(e.what());
      manifest_failed_ = true;
    }
  }

  // The outputs of inputs gone from under the folder INPUTs, that no input
  // of this run writes; with `dry_run` only the lines. A folder INPUT that
  // holds no drawing at all now (a disk not mounted on its mount point, a
  // share that is not there) is more likely missing than emptied.
  void delete_outputs_of_gone_inputs(bool dry_run) {
    std::vector<InputFolder> folders;
    for (const std::string& input : inputs_) {
      struct stat st {};
      if (::stat(input.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      // A job with outputs is a drawing; the others stand for what was in the way.
      const bool holds_a_drawing = std::any_of(report_.states().begin(), report_.states().end(), [&](const JobState& s) {
        return !s.job.outputs.empty() && is_beneath(s.job.input, input);
      });
      folders.push_back({input, holds_a_drawing});
    }
    std::set<std::string> keep;
    for (const JobState& s : report_.states())
      for (std::size_t i = 0; i < s.job.outputs.size(); ++i) keep.insert(lower_case(output_inside(s.job, i)));
    std::cout.flush();
    mxd::delete_outputs_of_gone_inputs(manifest_, folders, keep, output_dir_, dry_run, std::cout);
    std::cout.flush();
  }

  // Whether the manifest settles the input without a worker: its outputs
  // are up to date, or it is still broken. Takes the input's key either way.
  bool settled_by_manifest(JobState& state) {
    const ManifestEntry* entry = manifest_.find(state.job.input);
    state.key = input_key(state.job.input, entry);
    // A plug-in that could not be hashed matches nothing.
    if (!options_.update || makers_.plugin.empty() || entry == nullptr || !state.key ||
        state.key->hash != entry->key.hash)
      return false;
    const RecordedRun& run = entry->last_run;
    if (run.broken) {
      if (run.program != makers_.program || run.plugin != makers_.plugin) return false;
      state.status = JobStatus::kStillBroken;
      state.messages = escaped_for_terminal("mxdimport: " + state.job.input + ": " + run.reason + "\n");
    } else {
      if (!run.read) return false;
      std::vector<std::optional<FileStamp>> written(state.job.outputs.size());
      for (std::size_t i = 0; i < written.size(); ++i) {
        const Maker wanted{state.key->hash, shaping_[i], makers_.program, makers_.plugin};
        const std::string inside = output_inside(state.job, i);
        for (const RecordedOutput& out : entry->outputs)
          if (out.file == inside && out.made_by == wanted) written[i] = out.stamp;
      }
      const std::vector<bool> fresh = outputs_up_to_date(state.job, written, output_dir_);
      if (std::find(fresh.begin(), fresh.end(), false) != fresh.end()) {
        // Only the outputs that are not up to date are written again.
        for (std::size_t i = 0; i < fresh.size() && i < 64; ++i)
          if (fresh[i]) state.job.kept_outputs |= std::uint64_t{1} << i;
        return false;
      }
      state.status = JobStatus::kUpToDate;
    }
    // The figures of the run that wrote the outputs or found it broken.
    state.has_result = true;
    state.result.status = state.status;
    state.result.read = run.read;
    state.result.broken = run.broken;
    state.result.num_items = static_cast<std::size_t>(run.num_items);
    state.result.figures = run.figures;
    state.result.failed_items = run.failed_items;
    state.result.broken_class = run.broken_class;
    state.result.broken_what = run.broken_what;
    state.result.reason = run.reason;
    if (state.status == JobStatus::kUpToDate)
      for (std::size_t i = 0; i < state.job.outputs.size(); ++i)
        state.result.sheets.push_back(recorded_sheet(entry, state.job, i));
    if (state.key->stamp != entry->key.stamp) {
      // Touched, not changed: the new time spares the hash next time.
      ManifestEntry touched = *entry;
      touched.key = *state.key;
      manifest_.put(std::move(touched));
    }
    return true;
  }

  // What the run did to the input, for the next one. An input whose outputs
  // stayed as they were (not written, crashed, stopped) keeps its entry.
  void remember(const JobState& state) {
    const bool broken = state.status == JobStatus::kFailed && state.has_result && state.result.broken;
    const bool wrote = state.status == JobStatus::kOk || state.status == JobStatus::kPartlyWritten;
    if (!state.key || (!broken && !wrote)) return;
    ManifestEntry entry;
    entry.input = state.job.input;
    entry.key = *state.key;
    if (wrote) {
      const std::vector<std::optional<FileStamp>> stamps = output_stamps(state.job, output_dir_);
      for (std::size_t i = 0; i < stamps.size(); ++i) {
        if (!stamps[i] || !BatchReport::output_in_place(state, i)) continue;
        const Maker made_by{entry.key.hash, shaping_[i], makers_.program, makers_.plugin};
        const std::optional<Sheet> sheet = i < state.result.sheets.size() ? state.result.sheets[i] : std::nullopt;
        entry.outputs.push_back({output_inside(state.job, i), made_by, *stamps[i], sheet});
      }
    }
    // Outputs of earlier runs that this one did not replace are still the
    // batch's, for --delete; what made them keeps them from passing as new.
    if (const ManifestEntry* before = manifest_.find(state.job.input))
      for (const RecordedOutput& out : before->outputs)
        if (std::none_of(entry.outputs.begin(), entry.outputs.end(),
                         [&out](const RecordedOutput& o) { return o.file == out.file; }))
          entry.outputs.push_back(out);
    RecordedRun& run = entry.last_run;
    run.status = status_text(state.status, state.signal_number);
    run.read = state.result.read;
    run.broken = broken;
    run.num_items = state.result.num_items;
    run.figures = state.result.figures;
    run.failed_items = state.result.failed_items;
    run.broken_class = state.result.broken_class;
    run.broken_what = state.result.broken_what;
    run.reason = state.result.reason;
    run.program = makers_.program;
    run.plugin = makers_.plugin;
    manifest_.put(std::move(entry));
    if (++inputs_since_save_ >= inputs_between_manifest_saves) save_manifest();
  }

  // The report is the user's file, written where the user named it, but a
  // report inside OUTDIR is reached as the outputs are, never through a link.
  OutputTarget report_inside_output_dir(const std::string& report) const {
    const std::string inside = *report_inside(report, *options_.output_dir);
    const std::string::size_type slash = inside.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : inside.substr(0, slash);
    return OutputTarget::beneath(make_folder_beneath(output_dir_, folder), inside.substr(slash + 1));
  }

  // The slots end with the batch, and their workers with them.
  void start_slots(const std::vector<BatchJob>& jobs, const Work& work) {
    const std::size_t n = std::max<std::size_t>(1, std::min<std::size_t>(jobs_at_once_, jobs.size()));
    std::cout.flush();
    const SlotJob run = [&jobs, &work](std::uint64_t index, std::string_view command, SlotSide& slot) {
      if (index >= jobs.size()) ::_exit(exit_failed);
      BatchJob job = jobs[index];
      FieldReader in(command);
      job.kept_outputs = in.number();
      return encode(run_job(job, index, work, slot));
    };
    slots_.start(n, run, {lifeline_fd_, ending_signal_wake_fd(), ending_signal_note_fd()});
  }

  // Ends a job that needs no worker: one whose problem is known, or that
  // the manifest settles. False for a job that needs one.
  bool settle_without_worker(JobState& state) {
    if (!state.job.problem.empty()) {
      state.messages = escaped_for_terminal("mxdimport: " + problem_line(state.job) + "\n");
      state.status = state.job.problem_status;
    } else if (!settled_by_manifest(state)) {
      return false;
    }
    state.done = true;
    return true;
  }

  // The next job from `from` on that needs a worker; the others are done here.
  std::size_t next_to_run(std::size_t from) {
    while (from < report_.states().size() && settle_without_worker(report_.states()[from])) ended(from++);
    return from;
  }

  // --dry-run: each input's line as the run would print it, a job that
  // needs a worker as "would convert", and what --delete would delete.
  // OUTDIR and its manifest are looked at, never made, locked or changed.
  int tell_plan(std::vector<BatchJob> jobs) {
    try {
      output_dir_ = output_dir_to_be(*options_.output_dir);
    } catch (const OutputError& e) {
      throw UsageError(e.what());  // as the run would refuse it
    }
    if (output_dir_) read_manifest();
    report_.start();
    for (BatchJob& job : jobs) {
      JobState state;
      state.job = std::move(job);
      if (!settle_without_worker(state)) state.done = true;  // kNotRun, which a dry run calls "would convert"
      report_.states().push_back(std::move(state));
    }
    report_.print_finished_in_order();
    if (options_.delete_outputs && may_delete_ && output_dir_) delete_outputs_of_gone_inputs(true);
    report_.print_closing_line();
    report_.print_failures_again(false);
    return 0;
  }

  void hand_out(std::size_t slot, std::size_t index) {
    std::string command;
    put_number(command, report_.states()[index].job.kept_outputs);
    slots_.hand_out(slot, index, command);
  }

  // Gathers what the slots send until a job ends, an interrupt comes or a
  // second goes by (for the progress line).
  void wait_for_slots() {
    const std::vector<WorkerSlots::Done> done = slots_.wait(ending_signal_wake_fd(), 1000);
    drain_ending_signal_wake();
    for (const WorkerSlots::Done& d : done) end_job(d);
    if (noted_ending_signal() != 0) return;
    report_.show_progress();
  }

  void end_job(const WorkerSlots::Done& done) {
    const std::size_t index = done.job;
    JobState& state = report_.states()[index];
    state.done = true;
    if (!done.answer) {
      lose_job(state, done.worker);
      ended(index);
      return;
    }
    std::optional<JobOutcome> outcome = decode_outcome(*done.answer);
    if (!outcome) {
      state.status = JobStatus::kFailed;
      ended(index);
      return;
    }
    state.status = outcome->status;
    state.signal_number = outcome->signal_number;
    state.seconds = outcome->seconds;
    state.messages = std::move(outcome->messages);
    state.has_result = outcome->result.has_value();
    if (state.has_result) {
      state.result = std::move(*outcome->result);
      // The outputs found up to date keep the sheets of the run that wrote them.
      const ManifestEntry* entry = manifest_.find(state.job.input);
      for (std::size_t i = 0; i < state.result.sheets.size(); ++i)
        if (state.job.keeps(i)) state.result.sheets[i] = recorded_sheet(entry, state.job, i);
    }
    remember(state);
    ended(index);
  }

  // The slot is gone with what it knew of its worker.
  void lose_job(JobState& state, pid_t worker) {
    if (worker > 0) remove_temporary_files_of(state.job, output_dir_, worker);
    state.status = noted_ending_signal() != 0 ? JobStatus::kInterrupted : JobStatus::kFailed;
    if (noted_ending_signal() == 0)
      state.messages = escaped_for_terminal("mxdimport: " + state.job.input + ": its worker was lost\n");
  }

  // The slots are told to end, or, after an interrupt, killed with their
  // workers; what a killed worker left is removed.
  void stop_slots() {
    for (const WorkerSlots::Done& d : slots_.stop(noted_ending_signal() != 0)) end_job(d);
  }

  // Workers that run at once share the processors among their writers'
  // threads, unless --threads says how many each takes.
  static Options with_shared_threads(const Options& options) {
    Options shared = options;
    const unsigned at_once = options.jobs != 0 ? options.jobs : available_processors();
    if (shared.drawing.writing.threads == 0) shared.drawing.writing.threads = std::max(1u, available_processors() / at_once);
    return shared;
  }

  const BatchFinished finished_;
  const Options options_;
  const std::vector<Format> formats_;
  std::vector<std::string> inputs_;  // batch_inputs()
  std::vector<std::string> shaping_;  // shaping_options() of each format
  Makers makers_;
  const unsigned jobs_at_once_;
  std::optional<OutputTarget> report_target_;
  std::optional<ReportFile> report_file_;
  std::shared_ptr<const OpenFolder> output_dir_;
  std::optional<OutputDirLock> lock_;
  Manifest manifest_;
  bool may_delete_ = false;  // the manifest was there to be trusted, or was not there at all
  bool manifest_failed_ = false;
  std::size_t inputs_since_save_ = 0;
  int lifeline_fd_ = -1;  // the write end, which the batch alone holds
  WorkerSlots slots_;
  BatchReport report_;
};

}  // namespace

int run_batch(const Options& options, const std::string& program_version, const BatchFinished& finished) {
  return Batch(options, program_version, finished).run();
}

}  // namespace mxd
