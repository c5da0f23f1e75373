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
#include "convert/encoding.h"
#include "convert/import.h"
#include "convert/numbers.h"
#include "convert/ordered_chunks.h"
#include "convert/plugin_loader.h"
#include "convert/terminal_text.h"
#include "failures.h"
#include "convert/picture_writer.h"
#include "output_file.h"
#include "output_tree.h"
#include "support/leave_now.h"
#include "temp_files.h"
#include "worker_result.h"
#include "write_model.h"

namespace mxd {
namespace {

using Clock = std::chrono::steady_clock;

// Returned when an input ended without its outputs or the report could not be written. A worker
// also leaves with it when its result is not kOk.
constexpr int exit_failed = 1;
// Returned only under options.strict, and only when nothing worse happened: exit_status tests for
// exit_failed first.
constexpr int exit_item_failed = 3;
// A worker that ran out of memory and could not even say so.
constexpr int worker_out_of_memory = 86;

// ---- the worker: one input, every format, in its own process ----

// What the processes of a batch share, set before the first is started.
struct Work {
  const Options& options;
  const std::vector<Format>& formats;
  std::shared_ptr<const OpenFolder> output_dir;
  // The read end of a pipe that only the batch holds open for writing: it
  // ends when the batch does, however it died.
  int lifeline_fd = -1;
};

bool batch_is_gone(int lifeline_fd) {
  pollfd p{lifeline_fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// A process of the batch ends with its parent: `signal_number` is what it
// gets then. A parent gone before the call is seen at once.
void end_with_parent(pid_t parent, int signal_number) {
  if (::prctl(PR_SET_PDEATHSIG, signal_number) != 0 || ::getppid() != parent) ::_exit(exit_failed);
}

// Repeats short writes until everything is out. An error other than EINTR ends it without a
// report, so the reading side has to recognise an incomplete message by itself.
void write_all(int fd, const std::string& bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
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

// Writes every output that the drawing allows; one that the drawing itself
// keeps out (it does not fit the paper) is left out with its reason, and
// the others are still written. All that are written appear together.
void write_outputs(const Work& work, const BatchJob& job, const std::vector<OutputTarget>& targets,
                   const Model& model, WorkerResult& r) {
  std::vector<std::unique_ptr<OutputFile>> files;
  std::vector<OutputFile*> written;
  r.left_out.assign(targets.size(), {});
  bool any_left_out = false;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    auto file = std::make_unique<OutputFile>(targets[i]);
    try {
      write_model(model, work.formats[i], work.options.drawing, file->stream());
    } catch (const PageError& e) {
      print_failure(job.outputs[i] + ": not written: " + e.what());
      r.left_out[i] = e.what();
      any_left_out = true;
      continue;  // its temporary file goes with it
    }
    written.push_back(file.get());
    files.push_back(std::move(file));
  }
  const int lifeline = work.lifeline_fd;
  OutputFile::commit_all(written, [lifeline] { return !batch_is_gone(lifeline); });
  r.status = !any_left_out ? JobStatus::kOk : written.empty() ? JobStatus::kNotWritten : JobStatus::kPartlyWritten;
}

WorkerResult convert_job(const BatchJob& job, const Work& work, int result_fd) {
  WorkerResult r;
  // Checked before the read, as for a single output.
  std::vector<OutputTarget> targets;
  try {
    const std::shared_ptr<const OpenFolder> folder = make_folder_beneath(work.output_dir, job.output_folder);
    for (const std::string& out : job.outputs) targets.push_back(OutputTarget::beneath(folder, output_name(out)));
  } catch (const OutputError& e) {
    print_failure(job.input + ": not written: " + e.what());
    r.status = JobStatus::kNotWritten;
    return r;
  }

  const Options& options = work.options;
  Plugin plugin(options.plugin.empty() ? default_plugin_path() : options.plugin);
  const int unreadable = why_unreadable(job.input);
  Model model;
  try {
    import_file(plugin.library_input(), job.input, model, !options.quiet);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    print_failure(job.input + ": " + e.what());
    return r;
  }
  r.read = model.read;
  r.messages = model.messages;
  tally_items(model.items, r);
  if (!model.read) {
    print_failure(read_failure(job.input, unreadable));
    return r;
  }

  try {
    write_outputs(work, job, targets, model, r);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    print_failure(e.what());
    r.status = JobStatus::kNotWritten;
    r.left_out.clear();
  }
  // The outputs are in place: the worker leaves while the model still lives,
  // instead of freeing it and the plug-in's objects one by one.
  send_and_leave(result_fd, r, 0);
}


// The batch's own handlers go in a process it starts.
void default_ending_signals() {
  // A forked child inherits handlers, ignored signals and the signal mask. Handlers go back to the
  // default action, while a signal that is ignored stays ignored, as nohup expects of the programs
  // it starts.
  for (int n = 1; n < NSIG; ++n) {
    struct sigaction before {};
    if (sigismember(&ending_signals(), n) == 1 && sigaction(n, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
      signal(n, SIG_DFL);
  }
  // A signal still blocked by the inherited mask would stay pending and could not end this
  // process.
  sigprocmask(SIG_UNBLOCK, &ending_signals(), nullptr);
}


[[noreturn]] void run_worker(const BatchJob& job, const Work& work, pid_t slot, int error_fd, int result_fd) {
  ::dup2(error_fd, STDERR_FILENO);
  ::close(error_fd);
  // This process removes its temporary files and dies of the signal like a
  // single run; it gets SIGTERM when its slot ends, so that it removes them
  // then too.
  default_ending_signals();
  remove_temporary_files_on_signals();
  end_with_parent(slot, SIGTERM);
  if (work.options.max_memory_mb) {
    const rlim_t bytes = static_cast<rlim_t>(*work.options.max_memory_mb) << 20;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
  }

  WorkerResult result;
  int code = 0;
  try {
    result = convert_job(job, work, result_fd);
  } catch (const std::bad_alloc&) {
    result = WorkerResult();
    result.status = JobStatus::kOutOfMemory;
    // Matters when the result does not get across: run_job then tells running out of memory from
    // other failures by this exit code.
    code = worker_out_of_memory;
  } catch (const std::exception& e) {
    print_failure(e.what());
    result.status = JobStatus::kFailed;
  }
  send_and_leave(result_fd, result, code);
}

// ---- a slot: the workers of one input after another ----
//
// Forking a process that has this many libraries mapped costs a good part of
// a millisecond. The slots fork the workers side by side, so that the batch
// itself only hands out inputs and gathers what comes back.

int self_pipe[2] = {-1, -1};
// Zero until the first ending signal arrives. volatile sig_atomic_t is a type that a handler may
// write while the main loop reads it.
volatile sig_atomic_t ending_signal = 0;

// Runs as a signal handler, so it keeps to assignments and write. The first signal is the one
// remembered, because run raises it again at the end. The byte in the pipe wakes poll even when
// the signal lands between the loop's test of ending_signal and the poll. errno is put back for
// the code that was interrupted.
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
  // Non-blocking at both ends: the handler must not hang on a full pipe, and the loop that drains
  // it in wait_for_slots has to stop when it is empty.
  if (::pipe2(self_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error(std::strerror(errno));
  handle_ending_signals(note_signal);
}

// Appends what is there to `into`; closes the descriptor at its end.
void read_available(int& fd, std::string& into) {
  // The poll with a timeout of zero keeps the read from blocking. One call takes at most 64 KiB
  // and leaves the rest for the next. A pipe with no writer left also polls as ready; its read
  // returns 0, and `fd` becomes -1, which callers take as the end.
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

// Repeated after EINTR, since a handled signal can interrupt waitpid; without that the child would
// go unreaped and `status` would keep the caller's value.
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

// What a slot tells the batch, framed: the frame's size, its kind, the
// job's index, then the kind's fields.
enum FrameKind : std::uint64_t { kWorkerStarted = 1, kJobDone = 2 };
// Three numbers of eight bytes: size, kind and index. The size counts the head too, so a
// kWorkerStarted frame with its single number is 32 bytes long.
constexpr std::size_t frame_head_bytes = 24;

// Frames cannot mix in the pipe: the slot sends them one after another, and its workers close
// their copy of the reply descriptor.
void send_frame(int fd, FrameKind kind, std::size_t job, const std::string& fields) {
  std::string frame;
  put_number(frame, frame_head_bytes + fields.size());
  put_number(frame, kind);
  put_number(frame, job);
  frame += fields;
  write_all(fd, frame);
}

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
  send_frame(reply_fd, kWorkerStarted, index, pid_field);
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
    send_frame(reply_fd, kJobDone, static_cast<std::size_t>(index), encode(outcome));
  }
}

// ---- the batch ----

struct JobState {
  BatchJob job;
  JobStatus status = JobStatus::kNotRun;
  int signal_number = 0;
  WorkerResult result;
  // False for a job that no worker ran, that was killed, or whose result could not be decoded.
  // `result` then holds only its defaults, and the report shows "read" as null.
  bool has_result = false;
  std::string messages;  // what the worker wrote on standard error
  double seconds = 0;
  // The entry is final. Printing stops at the first entry without it, so it must be set for jobs
  // that needed no worker too.
  bool done = false;
};

// The batch's side of one slot process. `job` is the index handed out and is empty while the slot
// is idle; a reply_fd of -1 means that the slot has ended. `worker` is 0 until the frame with the
// worker's pid has been taken.
struct Slot {
  pid_t pid = -1;
  int command_fd = -1;
  int reply_fd = -1;
  std::string inbox;  // frames as they arrive
  std::optional<std::size_t> job;
  pid_t worker = 0;
};

// "4.2 s" under a minute, else "12:05".
std::string duration_text(double seconds) {
  char text[32];
  // The limit is 59.95 and not 60 because "%.1f" would turn 59.96 into "60.0 s"; that value now
  // rounds to 60 whole seconds and prints as "1:00".
  if (seconds < 59.95) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else {
    const long s = std::lround(seconds);
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

class Batch {
 public:
  explicit Batch(const Options& options)
      : options_(with_shared_threads(options)),
        formats_(batch_formats(options)),
        jobs_at_once_(options.jobs != 0 ? options.jobs : available_processors()),
        progress_(::isatty(STDERR_FILENO) == 1) {}

  int run() {
    std::vector<BatchJob> jobs = plan_batch(options_.inputs, *options_.output_dir, formats_);
    check_batch_files(jobs, *options_.output_dir, options_.report);
    // What would fail every input fails the batch before it starts.
    // A report inside OUTDIR waits for OUTDIR to be made.
    const bool report_in_output_dir = options_.report && report_inside(*options_.report, *options_.output_dir);
    if (options_.report && !report_in_output_dir) report_target_ = OutputTarget::resolve(*options_.report);
    Plugin probe(options_.plugin.empty() ? default_plugin_path() : options_.plugin);
    output_dir_ = make_output_dir(*options_.output_dir);
    if (report_in_output_dir) report_target_ = report_inside_output_dir(*options_.report);
    int lifeline[2];
    if (::pipe2(lifeline, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    lifeline_fd_ = lifeline[1];
    const Work work{options_, formats_, output_dir_, lifeline[0]};

    catch_ending_signals();
    started_ = Clock::now();
    start_slots(jobs, work);
    ::close(lifeline[0]);
    for (BatchJob& job : jobs) {
      JobState state;
      state.job = std::move(job);
      states_.push_back(std::move(state));
    }
    std::size_t next = 0;
    while (ending_signal == 0) {
      for (Slot& slot : slots_) {
        if (slot.job || slot.reply_fd < 0) continue;
        next = next_to_run(next);
        if (next == states_.size()) break;
        hand_out(slot, next++);
      }
      print_finished_in_order();
      if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.job.has_value(); })) break;
      wait_for_slots();
    }
    stop_slots();
    for (JobState& s : states_) s.done = true;  // what never ran stays "not run"
    print_finished_in_order();
    clear_progress();
    print_closing_line();
    if (report_target_) write_report();
    if (ending_signal != 0) {
      std::cout.flush();
      signal(ending_signal, SIG_DFL);
      raise(ending_signal);
    }
    return exit_status();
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

  // The next job from `from` on that needs a worker; the others are done here.
  std::size_t next_to_run(std::size_t from) {
    for (; from < states_.size(); ++from) {
      JobState& state = states_[from];
      if (!state.job.problem.empty()) {
        const std::string line = state.job.problem_is_output
                                     ? state.job.input + ": not written: " + state.job.problem
                                     : state.job.problem;
        state.messages = escaped_for_terminal("mxdimport: " + line + "\n");
        state.status = state.job.problem_is_output ? JobStatus::kNotWritten : JobStatus::kFailed;
      } else if (options_.update && outputs_up_to_date(state.job, output_dir_)) {
        state.status = JobStatus::kUpToDate;
      } else {
        return from;
      }
      state.done = true;
    }
    return from;
  }

  // Expects an idle slot. The pid is reset so that the previous worker's pid is not used to clean
  // up after this job.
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
    // Bytes left in the pipe would make the next poll return at once.
    while (::read(self_pipe[0], drain, sizeof drain) > 0) {
    }
    // Frames still under way are not lost; stop_slots takes them.
    if (ending_signal != 0) return;
    for (Slot& slot : slots_) {
      read_available(slot.reply_fd, slot.inbox);
      // Before the test for a lost slot, so that a job whose last frame did arrive counts as
      // finished.
      take_frames(slot);
      if (slot.reply_fd < 0 && slot.job) {
        // The slot itself is gone, with what it knew of its worker.
        lose_job(slot);
      }
    }
    show_progress();
  }

  // A read can end in the middle of a frame, so only complete ones are used. With 40 bytes in the
  // inbox and a first frame of 32, that frame is taken and 8 bytes wait for more.
  void take_frames(Slot& slot) {
    while (slot.inbox.size() >= frame_head_bytes) {
      FieldReader head(std::string_view(slot.inbox).substr(0, frame_head_bytes));
      const std::uint64_t size = head.number();
      const std::uint64_t kind = head.number();
      const std::uint64_t index = head.number();
      // A smaller size would make the subtraction below wrap around, and a size of 0 would erase
      // nothing and loop forever.
      if (size < frame_head_bytes) {
        slot.inbox.clear();
        return;
      }
      if (slot.inbox.size() < size) return;
      const std::string_view fields = std::string_view(slot.inbox).substr(frame_head_bytes, size - frame_head_bytes);
      // A frame for anything but the slot's present job is skipped.
      if (slot.job && index == *slot.job) {
        if (kind == kWorkerStarted) {
          FieldReader in(fields);
          slot.worker = static_cast<pid_t>(in.number());
        } else if (kind == kJobDone) {
          finish(slot, decode_outcome(fields));
        }
      }
      // `fields` points into the inbox, so the erase has to wait until the frame has been used.
      slot.inbox.erase(0, size);
    }
  }

  void finish(Slot& slot, std::optional<JobOutcome> outcome) {
    // The index is read before slot.job is cleared; clearing it makes the slot free for the next
    // job.
    JobState& state = states_[*slot.job];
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
    JobState& state = states_[*slot.job];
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
      // The negative pid addresses the whole process group, the slot and its worker alike. Without
      // an interrupt, closing the command pipe is enough, as the slot's read returns 0.
      if (ending_signal != 0) ::kill(-slot.pid, SIGKILL);
      ::close(slot.command_fd);
    }
    // A second loop, so that all slots have been told to end before the first is waited for.
    for (Slot& slot : slots_) {
      int status = 0;
      wait_for(slot.pid, status);
      // Empties the pipe before giving a job up: one that finished just before the interrupt keeps
      // its real outcome.
      while (slot.reply_fd >= 0) {
        read_available(slot.reply_fd, slot.inbox);
        take_frames(slot);
      }
      if (slot.job) lose_job(slot);
    }
    slots_.clear();
  }

  void print_finished_in_order() {
    while (printed_ < states_.size() && states_[printed_].done) {
      clear_progress();
      const JobState& state = states_[printed_++];
      if (!state.messages.empty()) {
        // The worker's lines as one block under the input's name.
        std::cout.flush();
        std::string block = escaped_for_terminal(state.job.input) + ":\n";
        std::string::size_type from = 0;
        while (from < state.messages.size()) {
          std::string::size_type end = state.messages.find('\n', from);
          if (end == std::string::npos) end = state.messages.size();
          block += "  " + state.messages.substr(from, end - from) + "\n";
          from = end + 1;
        }
        std::fwrite(block.data(), 1, block.size(), stderr);
      }
      std::cout << escaped_for_terminal(result_line(state)) << '\n';
    }
    std::cout.flush();
  }

  // An input that was skipped as up to date counts as a success everywhere below.
  static bool written(const JobState& s) { return s.status == JobStatus::kOk || s.status == JobStatus::kUpToDate; }

  // What is in place of an input's outputs after the run; a partly written
  // one's left-out formats are not.
  static std::vector<std::string> outputs_in_place(const JobState& s) {
    if (written(s)) return s.job.outputs;
    std::vector<std::string> in_place;
    if (s.status == JobStatus::kPartlyWritten && s.has_result)
      for (std::size_t i = 0; i < s.job.outputs.size() && i < s.result.left_out.size(); ++i)
        if (s.result.left_out[i].empty()) in_place.push_back(s.job.outputs[i]);
    return in_place;
  }

  std::string result_line(const JobState& s) const {
    std::string line = s.job.input + ": " + status_text(s.status, s.signal_number);
    const std::vector<std::string> outputs = outputs_in_place(s);
    for (std::size_t i = 0; i < outputs.size(); ++i) line += (i == 0 ? " -> " : ", ") + outputs[i];
    if (s.has_result && s.result.read)
      line += " (" + std::to_string(s.result.num_items) + " items, " + std::to_string(s.result.failed_items.size()) +
              " failed)";
    return line;
  }

  void show_progress() {
    if (!progress_) return;
    std::size_t done = 0, failures = 0;
    for (const JobState& s : states_) {
      if (!s.done) continue;
      ++done;
      if (!written(s)) ++failures;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    std::string line = "\r\x1b[K" + std::to_string(done) + "/" + std::to_string(states_.size()) + " done, " +
                       std::to_string(failures) + " failed, " + duration_text(elapsed) + " elapsed";
    // Assumes that the remaining jobs take as long on average as those done: 10 of 40 done after
    // 30 s gives 30 / 10 * 30 = 90, shown as "1:30". The test also keeps the division away from
    // zero.
    if (done > 0 && done < states_.size())
      line += ", about " + duration_text(elapsed / static_cast<double>(done) * static_cast<double>(states_.size() - done)) +
              " left";
    std::fwrite(line.data(), 1, line.size(), stderr);
    progress_shown_ = true;
  }

  void clear_progress() {
    // Without a progress line on the screen nothing is written, so redirected output gets no
    // escape sequences.
    if (!progress_shown_) return;
    std::fputs("\r\x1b[K", stderr);
    progress_shown_ = false;
  }

  struct Totals {
    // kNotRun must stay the last status, since this size and the loops over the counts end with
    // it.
    std::size_t count[static_cast<int>(JobStatus::kNotRun) + 1] = {};
    std::size_t num_items = 0, num_failed_items = 0;
  };

  Totals totals() const {
    Totals t;
    for (const JobState& s : states_) {
      ++t.count[static_cast<int>(s.status)];
      if (s.has_result) {
        t.num_items += s.result.num_items;
        t.num_failed_items += s.result.failed_items.size();
      }
    }
    return t;
  }

  void print_closing_line() {
    const Totals t = totals();
    std::string line = std::to_string(states_.size()) + (states_.size() == 1 ? " input:" : " inputs:");
    const char* separator = " ";
    for (int i = 0; i <= static_cast<int>(JobStatus::kNotRun); ++i) {
      if (t.count[i] == 0) continue;
      const auto status = static_cast<JobStatus>(i);
      // Crashes by different signals share one count, so the text names no signal.
      line += separator + std::to_string(t.count[i]) + " " +
              (status == JobStatus::kCrashed ? std::string("crashed") : status_text(status));
      separator = ", ";
    }
    line += "; " + std::to_string(t.num_items) + " items, " + std::to_string(t.num_failed_items) + " failed; " +
            duration_text(std::chrono::duration<double>(Clock::now() - started_).count());
    std::cout << line << '\n';
    std::cout.flush();
  }

  // [{"a": .., "b": ..}, ...] of two text fields of each entry.
  template <class T>
  static void append_pairs(std::string& json, const std::vector<T>& entries, const char* a, std::string T::*field_a,
                           const char* b, std::string T::*field_b,
                           void (*append_b)(std::string&, std::string_view) = append_json_string) {
    // The keys `a` and `b` go in as they are and must need no escaping; the values pass through
    // the append functions.
    json += "[";
    for (std::size_t k = 0; k < entries.size(); ++k) {
      json += std::string(k == 0 ? "{\"" : ", {\"") + a + "\": ";
      append_json_string(json, entries[k].*field_a);
      json += std::string(", \"") + b + "\": ";
      append_b(json, entries[k].*field_b);
      json += "}";
    }
    json += "]";
  }

  void write_report() {
    std::string json = "{\n  \"inputs\": [";
    for (std::size_t i = 0; i < states_.size(); ++i) {
      const JobState& s = states_[i];
      json += i == 0 ? "\n    {" : ",\n    {";
      json += "\"input\": ";
      append_json_file_name(json, s.job.input);
      json += ", \"outputs\": [";
      const std::vector<std::string> outputs = outputs_in_place(s);
      for (std::size_t k = 0; k < outputs.size(); ++k) {
        if (k > 0) json += ", ";
        append_json_file_name(json, outputs[k]);
      }
      json += "], \"left_out\": [";
      const char* separator = "";
      for (std::size_t k = 0; s.has_result && k < s.result.left_out.size() && k < s.job.outputs.size(); ++k) {
        if (s.result.left_out[k].empty()) continue;
        json += std::string(separator) + "{\"output\": ";
        append_json_file_name(json, s.job.outputs[k]);
        json += ", \"reason\": ";
        append_json_string(json, s.result.left_out[k]);
        json += "}";
        separator = ", ";
      }
      json += "], \"status\": ";
      append_json_string(json, status_text(s.status, s.signal_number));
      json += ", \"read\": ";
      json += s.has_result ? (s.result.read ? "true" : "false") : "null";
      json += ", \"items\": " + std::to_string(s.result.num_items) + ", \"failed_items\": ";
      append_pairs(json, s.result.failed_items, "name", &FailedItem::name, "kind", &FailedItem::kind);
      json += ", \"messages\": ";
      append_pairs(json, s.result.messages, "channel", &Message::channel, "text", &Message::text, append_json_file_name);
      json += ", \"seconds\": " + format_real(s.seconds) + "}";
    }
    const Totals t = totals();
    json += "\n  ],\n  \"totals\": {\"inputs\": " + std::to_string(states_.size());
    for (int i = 0; i <= static_cast<int>(JobStatus::kNotRun); ++i) {
      std::string key = i == static_cast<int>(JobStatus::kCrashed) ? "crashed" : status_text(static_cast<JobStatus>(i));
      std::replace(key.begin(), key.end(), ' ', '_');
      json += ", \"" + key + "\": " + std::to_string(t.count[i]);
    }
    json += ", \"items\": " + std::to_string(t.num_items) + ", \"failed_items\": " + std::to_string(t.num_failed_items);
    json += ", \"seconds\": " + format_real(std::chrono::duration<double>(Clock::now() - started_).count());
    json += "}\n}\n";
    try {
      OutputFile file(*report_target_);
      file.stream() << json;
      file.commit();
    } catch (const OutputError& e) {
      print_failure(e.what());
      report_failed_ = true;
    }
  }

  int exit_status() const {
    bool all_written = !report_failed_;
    bool item_failed = false;
    for (const JobState& s : states_) {
      all_written = all_written && written(s);
      item_failed = item_failed || (s.has_result && !s.result.failed_items.empty());
    }
    // An input without its outputs outranks failed items, strict or not.
    if (!all_written) return exit_failed;
    return options_.strict && item_failed ? exit_item_failed : 0;
  }

  // Workers that run at once share the processors among their writers'
  // threads, unless --threads says how many each takes.
  static Options with_shared_threads(const Options& options) {
    Options shared = options;
    const unsigned at_once = options.jobs != 0 ? options.jobs : available_processors();
    // Zero means that no number was given. 8 processors and 2 workers give 4 threads each; 16
    // workers would give 0, which is raised to 1.
    if (shared.drawing.writing.threads == 0) shared.drawing.writing.threads = std::max(1u, available_processors() / at_once);
    return shared;
  }

  const Options options_;
  const std::vector<Format> formats_;
  const unsigned jobs_at_once_;
  const bool progress_;
  bool progress_shown_ = false;
  bool report_failed_ = false;
  std::optional<OutputTarget> report_target_;
  std::shared_ptr<const OpenFolder> output_dir_;
  int lifeline_fd_ = -1;  // the write end, which the batch alone holds
  std::vector<JobState> states_;
  std::vector<Slot> slots_;
  // Index of the first state not yet printed; everything before it is final.
  std::size_t printed_ = 0;
  Clock::time_point started_;
};

}  // namespace

int run_batch(const Options& options) { return Batch(options).run(); }

}  // namespace mxd
