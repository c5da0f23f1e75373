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
#include <string>
#include <vector>

#include "batch_plan.h"
#include "batch_report.h"
#include "convert/text/encoding.h"
#include "convert/convert.h"
#include "convert/model/opened_input.h"
#include "convert/text/numbers.h"
#include "convert/formats/ordered_chunks.h"
#include "convert/model/plugin_loader.h"
#include "convert/text/terminal_text.h"
#include "failures.h"
#include "output_file.h"
#include "output_tree.h"
#include "temp_files.h"
#include "worker.h"
#include "worker_result.h"

namespace mxd {
namespace {

constexpr int exit_failed = 1;

// ---- a slot: the workers of one input after another ----
//
// Forking a process that has this many libraries mapped costs a good part of
// a millisecond. The slots fork the workers side by side, so that the batch
// itself only hands out inputs and gathers what comes back.

int self_pipe[2] = {-1, -1};
volatile sig_atomic_t ending_signal = 0;

void note_signal(int signal_number) {
  if (ending_signal == 0) ending_signal = signal_number;
  const int saved = errno;
  const char byte = 1;
  if (::write(self_pipe[1], &byte, 1) < 0) {
    // Full: the loop wakes for the bytes already there.
  }
  errno = saved;
}

// An interrupt stops the batch, which then writes its report and ends.
void catch_ending_signals() {
  if (::pipe2(self_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error(std::strerror(errno));
  handle_ending_signals(note_signal);
}

// Appends what is there to `into`; closes the descriptor at its end.
void read_available(int& fd, std::string& into) {
  if (fd < 0) return;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return;
  char buffer[1 << 16];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    ::close(fd);
    fd = -1;
  }
}

void wait_for(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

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

JobOutcome run_job(const BatchJob& job, std::size_t index, const Work& work, int command_fd, int reply_fd) {
  JobOutcome outcome;
  // Closes what is open so far; the reason is the one from before the closes.
  const auto cannot_start = [&outcome](std::initializer_list<int> open) {
    const int error_number = errno;
    for (int fd : open) ::close(fd);
    outcome.messages =
        escaped_for_terminal("mxdimport: cannot start a worker: " + std::string(std::strerror(error_number)) + "\n");
    return outcome;
  };
  int error_pipe[2];
  int result_pipe[2];
  int go_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) return cannot_start({});
  if (::pipe2(result_pipe, O_CLOEXEC) != 0) return cannot_start({error_pipe[0], error_pipe[1]});
  if (::pipe2(go_pipe, O_CLOEXEC) != 0)
    return cannot_start({error_pipe[0], error_pipe[1], result_pipe[0], result_pipe[1]});
  const Clock::time_point started = Clock::now();
  const pid_t slot = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(error_pipe[0]);
    ::close(result_pipe[0]);
    ::close(go_pipe[1]);
    ::close(command_fd);
    ::close(reply_fd);
    // Nothing is made before the batch knows this worker's number, which
    // names its temporary files: a slot killed before it could say so
    // leaves a worker that makes nothing.
    char go = 0;
    while (::read(go_pipe[0], &go, 1) < 0 && errno == EINTR) {
    }
    if (go != 1) ::_exit(exit_failed);
    ::close(go_pipe[0]);
    run_worker(job, work, slot, error_pipe[1], result_pipe[1]);
  }
  ::close(go_pipe[0]);
  if (pid < 0) return cannot_start({error_pipe[0], error_pipe[1], result_pipe[0], result_pipe[1], go_pipe[1]});
  ::close(error_pipe[1]);
  ::close(result_pipe[1]);
  std::string pid_field;
  put_number(pid_field, static_cast<std::uint64_t>(pid));
  write_all(reply_fd, framed(FrameKind::kWorkerStarted, index, pid_field));
  const char go = 1;
  write_all(go_pipe[1], std::string(1, go));
  ::close(go_pipe[1]);

  int error_fd = error_pipe[0];
  int result_fd = result_pipe[0];
  std::string result_bytes;
  const auto deadline = started + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(work.options.timeout_seconds));
  bool timed_out = false;
  while (error_fd >= 0 || result_fd >= 0) {
    pollfd fds[2];
    nfds_t n = 0;
    for (int fd : {error_fd, result_fd})
      if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int wait_ms = timed_out ? -1 : static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
    if (::poll(fds, n, wait_ms) == 0 && !timed_out && Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      timed_out = true;
    }
    read_available(error_fd, outcome.messages);
    read_available(result_fd, result_bytes);
  }
  int wait_status = 0;
  wait_for(pid, wait_status);
  outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  outcome.result = decode(result_bytes);
  if (WIFSIGNALED(wait_status)) {
    outcome.status = timed_out ? JobStatus::kTimeout : JobStatus::kCrashed;
    outcome.signal_number = WTERMSIG(wait_status);
    outcome.result.reset();
  } else if (outcome.result) {
    outcome.status = outcome.result->status;
  } else {
    outcome.status = WEXITSTATUS(wait_status) == worker_out_of_memory ? JobStatus::kOutOfMemory : JobStatus::kFailed;
  }
  if (!WIFEXITED(wait_status) || !outcome.result) remove_temporary_files_of(job, work.output_dir, pid);
  outcome.messages += ending_line(job, outcome, work.options);
  return outcome;
}

namespace {

// Reads the index of a job, runs it, says how it ended; ends when the batch
// closes the command pipe.
[[noreturn]] void run_slot(int command_fd, int reply_fd, const std::vector<BatchJob>& jobs, const Work& work) {
  default_ending_signals();
  ::close(self_pipe[0]);
  ::close(self_pipe[1]);
  for (;;) {
    std::uint64_t index = 0;
    std::size_t got = 0;
    while (got < sizeof index) {
      const ssize_t n = ::read(command_fd, reinterpret_cast<char*>(&index) + got, sizeof index - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(0);
      got += static_cast<std::size_t>(n);
    }
    if (index >= jobs.size()) ::_exit(exit_failed);
    const JobOutcome outcome = run_job(jobs[index], static_cast<std::size_t>(index), work, command_fd, reply_fd);
    write_all(reply_fd, framed(FrameKind::kJobDone, static_cast<std::size_t>(index), encode(outcome)));
  }
}

// ---- the batch ----

struct Slot {
  pid_t pid = -1;
  int command_fd = -1;
  int reply_fd = -1;
  std::string inbox;  // frames as they arrive
  std::optional<std::size_t> job;
  pid_t worker = 0;
};

class Batch {
 public:
  Batch(const Options& options, const BatchFinished& finished)
      : finished_(finished),
        options_(with_shared_threads(options)),
        formats_(batch_formats(options)),
        jobs_at_once_(options.jobs != 0 ? options.jobs : available_processors()),
        report_(options_, ::isatty(STDERR_FILENO) == 1) {}

  int run() {
    std::vector<BatchJob> jobs = plan_batch(batch_inputs(options_), *options_.output_dir, formats_, options_.walk);
    check_batch_files(jobs, *options_.output_dir, options_.report);
    // What would fail every input fails the batch before it starts.
    // A report inside OUTDIR waits for OUTDIR to be made.
    const bool report_in_output_dir = options_.report && report_inside(*options_.report, *options_.output_dir);
    if (options_.report && !report_in_output_dir) report_target_ = OutputTarget::resolve(*options_.report);
    Plugin probe(options_.plugin.empty() ? default_plugin_path() : options_.plugin);
    for (const std::string& line : options_without_effect(options_, formats_)) print_failure("warning: " + line);
    if (options_.dry_run) return tell_plan(std::move(jobs));
    try {
      output_dir_ = make_output_dir(*options_.output_dir);
    } catch (const OutputError& e) {
      throw UsageError(e.what());  // the command names a folder that cannot be
    }
    if (report_in_output_dir) report_target_ = report_inside_output_dir(*options_.report);
    int lifeline[2];
    if (::pipe2(lifeline, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    lifeline_fd_ = lifeline[1];
    const Work work{options_, formats_, output_dir_, lifeline[0]};

    catch_ending_signals();
    report_.start();
    start_slots(jobs, work);
    ::close(lifeline[0]);
    for (BatchJob& job : jobs) {
      JobState state;
      state.job = std::move(job);
      report_.states().push_back(std::move(state));
    }
    std::size_t next = 0;
    while (ending_signal == 0) {
      for (Slot& slot : slots_) {
        if (slot.job || slot.reply_fd < 0) continue;
        next = next_to_run(next);
        if (next == report_.states().size()) break;
        hand_out(slot, next++);
      }
      report_.print_finished_in_order();
      if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.job.has_value(); })) break;
      wait_for_slots();
    }
    stop_slots();
    for (JobState& s : report_.states()) s.done = true;  // what never ran stays "not run"
    report_.print_finished_in_order();
    report_.clear_progress();
    const int finished_status = finished_ && ending_signal == 0 ? finished_(report_.states(), output_dir_) : 0;
    report_.print_closing_line();
    if (report_target_) report_.write_report(*report_target_);
    if (ending_signal != 0) {
      std::cout.flush();
      signal(ending_signal, SIG_DFL);
      raise(ending_signal);
    }
    return std::max(report_.exit_status(), finished_status);
  }

 private:
  // The report is the user's file, written where the user named it, but a
  // report inside OUTDIR is reached as the outputs are, never through a link.
  OutputTarget report_inside_output_dir(const std::string& report) const {
    const std::string inside = *report_inside(report, *options_.output_dir);
    const std::string::size_type slash = inside.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : inside.substr(0, slash);
    return OutputTarget::beneath(make_folder_beneath(output_dir_, folder), inside.substr(slash + 1));
  }

  // Each slot in a process group of its own with its workers: an interrupt
  // from the terminal reaches the batch alone, which stops them all. A slot
  // ends with the batch, and its workers with it.
  void start_slots(const std::vector<BatchJob>& jobs, const Work& work) {
    const pid_t batch = ::getpid();
    const std::size_t n = std::max<std::size_t>(1, std::min<std::size_t>(jobs_at_once_, jobs.size()));
    std::cout.flush();
    std::fflush(nullptr);
    for (std::size_t i = 0; i < n; ++i) {
      int command[2];
      int reply[2];
      if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
      const pid_t pid = ::fork();
      if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
      if (pid == 0) {
        end_with_parent(batch, SIGKILL);
        ::setpgid(0, 0);
        ::close(command[1]);
        ::close(reply[0]);
        ::close(lifeline_fd_);
        for (const Slot& other : slots_) {
          ::close(other.command_fd);
          ::close(other.reply_fd);
        }
        run_slot(command[0], reply[1], jobs, work);
      }
      ::setpgid(pid, pid);
      ::close(command[0]);
      ::close(reply[1]);
      Slot slot;
      slot.pid = pid;
      slot.command_fd = command[1];
      slot.reply_fd = reply[0];
      slots_.push_back(std::move(slot));
    }
  }

  // Ends a job that needs no worker: one whose problem is known, or that
  // is up to date. False for a job that needs one.
  bool settle_without_worker(JobState& state) const {
    if (!state.job.problem.empty()) {
      state.messages = escaped_for_terminal("mxdimport: " + problem_line(state.job) + "\n");
      state.status = state.job.problem_status;
    } else if (options_.update && outputs_up_to_date(state.job, output_dir_)) {
      state.status = JobStatus::kUpToDate;
    } else {
      return false;
    }
    state.done = true;
    return true;
  }

  // The next job from `from` on that needs a worker; the others are done here.
  std::size_t next_to_run(std::size_t from) {
    while (from < report_.states().size() && settle_without_worker(report_.states()[from])) ++from;
    return from;
  }

  // --dry-run: each input's line as the run would print it, a job that
  // needs a worker as "would convert"; OUTDIR is looked at, never made.
  int tell_plan(std::vector<BatchJob> jobs) {
    try {
      output_dir_ = output_dir_to_be(*options_.output_dir);
    } catch (const OutputError& e) {
      throw UsageError(e.what());  // as the run would refuse it
    }
    report_.start();
    for (BatchJob& job : jobs) {
      JobState state;
      state.job = std::move(job);
      if (!settle_without_worker(state)) state.done = true;  // kNotRun, which a dry run calls "would convert"
      report_.states().push_back(std::move(state));
    }
    report_.print_finished_in_order();
    report_.print_closing_line();
    return 0;
  }

  void hand_out(Slot& slot, std::size_t index) {
    std::string command;
    put_number(command, index);
    write_all(slot.command_fd, command);
    slot.job = index;
    slot.worker = 0;
  }

  // Gathers what the slots send until a job ends, an interrupt comes or a
  // second goes by (for the progress line).
  void wait_for_slots() {
    std::vector<pollfd> fds;
    fds.push_back({self_pipe[0], POLLIN, 0});
    for (const Slot& slot : slots_)
      if (slot.reply_fd >= 0) fds.push_back({slot.reply_fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    char drain[64];
    while (::read(self_pipe[0], drain, sizeof drain) > 0) {
    }
    if (ending_signal != 0) return;
    for (Slot& slot : slots_) {
      read_available(slot.reply_fd, slot.inbox);
      take_frames(slot);
      if (slot.reply_fd < 0 && slot.job) {
        // The slot itself is gone, with what it knew of its worker.
        lose_job(slot);
      }
    }
    report_.show_progress();
  }

  void take_frames(Slot& slot) {
    while (std::optional<Frame> frame = take_frame(slot.inbox)) {
      if (!slot.job || frame->job != *slot.job) continue;
      if (frame->kind == static_cast<std::uint64_t>(FrameKind::kWorkerStarted)) {
        FieldReader in(frame->fields);
        slot.worker = static_cast<pid_t>(in.number());
      } else if (frame->kind == static_cast<std::uint64_t>(FrameKind::kJobDone)) {
        finish(slot, decode_outcome(frame->fields));
      }
    }
  }

  void finish(Slot& slot, std::optional<JobOutcome> outcome) {
    JobState& state = report_.states()[*slot.job];
    slot.job.reset();
    state.done = true;
    if (!outcome) {
      state.status = JobStatus::kFailed;
      return;
    }
    state.status = outcome->status;
    state.signal_number = outcome->signal_number;
    state.seconds = outcome->seconds;
    state.messages = std::move(outcome->messages);
    state.has_result = outcome->result.has_value();
    if (state.has_result) state.result = std::move(*outcome->result);
  }

  void lose_job(Slot& slot) {
    JobState& state = report_.states()[*slot.job];
    if (slot.worker > 0) remove_temporary_files_of(state.job, output_dir_, slot.worker);
    state.status = ending_signal != 0 ? JobStatus::kInterrupted : JobStatus::kFailed;
    if (ending_signal == 0) state.messages = "mxdimport: the worker of this input was lost\n";
    state.done = true;
    slot.job.reset();
  }

  // The slots are told to end, or, after an interrupt, killed with their
  // workers; what a killed worker left is removed.
  void stop_slots() {
    for (Slot& slot : slots_) {
      if (ending_signal != 0) ::kill(-slot.pid, SIGKILL);
      ::close(slot.command_fd);
    }
    for (Slot& slot : slots_) {
      int status = 0;
      wait_for(slot.pid, status);
      while (slot.reply_fd >= 0) {
        read_available(slot.reply_fd, slot.inbox);
        take_frames(slot);
      }
      if (slot.job) lose_job(slot);
    }
    slots_.clear();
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
  const unsigned jobs_at_once_;
  std::optional<OutputTarget> report_target_;
  std::shared_ptr<const OpenFolder> output_dir_;
  int lifeline_fd_ = -1;  // the write end, which the batch alone holds
  std::vector<Slot> slots_;
  BatchReport report_;
};

}  // namespace

int run_batch(const Options& options, const BatchFinished& finished) { return Batch(options, finished).run(); }

}  // namespace mxd
