/*
 * Runs jobs in long-lived slot processes, each of which can fork a worker for the job it holds.
 * start() forks the slots, hand_out() sends a framed job down a slot's command pipe, run_slot()
 * calls the job function on it, and wait() gathers the answers from the reply pipes.
 * SlotSide::run_worker() forks the worker, tells the parent its pid, collects what it writes and
 * applies the limits. A slot holds one job at a time, so hand_out() is for a slot that idle()
 * accepts. stop() closes the command pipes, at which the slots end.
 */
#include "worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

#include "ending_signals.h"
#include "frames.h"

namespace mxd {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int exit_failed = 1;

// What a slot tells the parent: a worker's number, then the job's answer.
enum FrameKind : std::uint64_t { kWorkerStarted = 1, kJobDone = 2, kRunJob = 3 };

void wait_for(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Reads the jobs the parent hands out and answers each; ends when the
// parent closes the command pipe.
[[noreturn]] void run_slot(int command_fd, int reply_fd, const SlotJob& job) {
  // Handlers and blocked signals come along through the fork, so the slot first goes back to the
  // defaults.
  default_ending_signals();
  SlotSide side(command_fd, reply_fd);
  std::string inbox;
  for (;;) {
    std::optional<Frame> frame;
    // A read may bring half a frame or several, so the inbox lives across jobs and is read into
    // only when it holds no whole frame.
    while (!(frame = take_frame(inbox))) {
      char buffer[4096];
      const ssize_t n = ::read(command_fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // _exit leaves out the exit handlers and stdio buffers copied from the parent.
      if (n <= 0) ::_exit(0);
      inbox.append(buffer, static_cast<std::size_t>(n));
    }
    if (frame->kind != kRunJob) ::_exit(exit_failed);
    const std::string answer = job(frame->job, frame->fields, side);
    write_all(reply_fd, framed(kJobDone, static_cast<std::size_t>(frame->job), answer));
  }
}

}  // namespace

// The death signal is asked for before the parent is checked: a parent that died earlier sends
// none, and getppid() then shows another process.
void end_with_parent(pid_t parent, int signal_number) {
  if (::prctl(PR_SET_PDEATHSIG, signal_number) != 0 || ::getppid() != parent) ::_exit(exit_failed);
}

// Never waits for data: it takes at most 65536 bytes that are ready. At the end of the pipe or on
// an error it closes `fd` and sets it to -1, which callers' loops take as finished; EINTR leaves
// it open for the next call.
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

WorkerEnding SlotSide::run_worker(std::uint64_t job, const WorkerLimits& limits,
                                  const std::function<void(int result_fd)>& work) {
  WorkerEnding ending;
  // Closes what is open so far; the reason is the one from before the closes.
  const auto cannot_start = [&ending](std::initializer_list<int> open) {
    const int error_number = errno;
    for (int fd : open) ::close(fd);
    ending.cannot_start = std::strerror(error_number);
    return ending;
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
    ::close(command_fd_);
    ::close(reply_fd_);
    // The worker waits until its pid has been sent to the parent. If the slot dies first, the pipe
    // ends without a byte, `go` stays 0 and no work is done.
    char go = 0;
    while (::read(go_pipe[0], &go, 1) < 0 && errno == EINTR) {
    }
    if (go != 1) ::_exit(exit_failed);
    ::close(go_pipe[0]);
    ::dup2(error_pipe[1], STDERR_FILENO);
    ::close(error_pipe[1]);
    // SIGTERM is the signal asked for on the next line, so an inherited handler or block must be
    // cleared first.
    default_ending_signals();
    end_with_parent(slot, SIGTERM);
    if (limits.max_memory_mb) {
      // Megabytes to bytes: 512 becomes 536870912.
      const rlim_t bytes = static_cast<rlim_t>(*limits.max_memory_mb) << 20;
      const rlimit limit{bytes, bytes};
      setrlimit(RLIMIT_AS, &limit);
    }
    // `work` is expected not to return; if it does, the worker ends as failed.
    work(result_pipe[1]);
    ::_exit(exit_failed);
  }
  ::close(go_pipe[0]);
  if (pid < 0) return cannot_start({error_pipe[0], error_pipe[1], result_pipe[0], result_pipe[1], go_pipe[1]});
  ::close(error_pipe[1]);
  ::close(result_pipe[1]);
  ending.started = true;
  ending.pid = pid;
  std::string pid_field;
  put_number(pid_field, static_cast<std::uint64_t>(pid));
  write_all(reply_fd_, framed(kWorkerStarted, static_cast<std::size_t>(job), pid_field));
  write_all(go_pipe[1], std::string(1, '\1'));
  ::close(go_pipe[1]);

  int error_fd = error_pipe[0];
  int result_fd = result_pipe[0];
  const auto deadline =
      started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.timeout_seconds));
  // Both pipes are read in one loop, for a worker stuck writing to a full one would never finish
  // the other.
  while (error_fd >= 0 || result_fd >= 0) {
    pollfd fds[2];
    nfds_t n = 0;
    for (int fd : {error_fd, result_fd})
      if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cast cuts 0.4 ms down to 0, so 1 is added to keep the loop from spinning just before the
    // deadline. Long limits are waited for in slices: with 90 s left, the first poll takes at most
    // 60 s. After the kill there is no deadline left, so it waits for the pipes to end.
    const int wait_ms = ending.timed_out ? -1 : static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
    if (::poll(fds, n, wait_ms) == 0 && !ending.timed_out && Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ending.timed_out = true;
    }
    read_available(error_fd, ending.messages);
    read_available(result_fd, ending.result);
  }
  int wait_status = 0;
  wait_for(pid, wait_status);
  ending.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  ending.exited = WIFEXITED(wait_status);
  if (ending.exited) ending.exit_code = WEXITSTATUS(wait_status);
  // The kill at the deadline appears here as SIGKILL too; timed_out tells it from one sent by
  // someone else.
  if (WIFSIGNALED(wait_status)) ending.signal_number = WTERMSIG(wait_status);
  return ending;
}

WorkerSlots::~WorkerSlots() {
  if (!slots_.empty()) stop(true);
}

void WorkerSlots::start(std::size_t n, const SlotJob& job, const std::vector<int>& close_in_slots) {
  // Taken before the fork, since in the child getppid() may already name another process.
  const pid_t parent = ::getpid();
  // Output still in stdio buffers would be copied into each slot and could be written twice.
  std::fflush(nullptr);
  for (std::size_t i = 0; i < n; ++i) {
    int command[2];
    int reply[2];
    if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
      end_with_parent(parent, SIGKILL);
      ::setpgid(0, 0);
      ::close(command[1]);
      ::close(reply[0]);
      for (int fd : close_in_slots) ::close(fd);
      // A slot inherits the parent's pipe ends of those started before it. Were it to keep a
      // command end, closing the parent's own would not show the earlier slot an end of file, and
      // that slot would not stop.
      for (const Slot& other : slots_) {
        ::close(other.command_fd);
        ::close(other.reply_fd);
      }
      run_slot(command[0], reply[1], job);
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

// A slot whose reply pipe has ended is gone and never becomes idle again.
bool WorkerSlots::idle(std::size_t slot) const {
  const Slot& s = slots_[slot];
  return !s.job && s.reply_fd >= 0;
}

bool WorkerSlots::any_busy() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.job.has_value(); });
}

void WorkerSlots::hand_out(std::size_t slot, std::uint64_t job, std::string_view command) {
  Slot& s = slots_[slot];
  write_all(s.command_fd, framed(kRunJob, static_cast<std::size_t>(job), command));
  s.job = job;
  // Cleared so that a job lost before its worker starts is not reported with the pid of the last
  // one.
  s.worker = 0;
}

void WorkerSlots::take_frames(Slot& slot, std::vector<Done>& done) {
  while (std::optional<Frame> frame = take_frame(slot.inbox)) {
    // Drops frames that do not belong to the job in hand.
    if (!slot.job || frame->job != *slot.job) continue;
    if (frame->kind == kWorkerStarted) {
      FieldReader in(frame->fields);
      slot.worker = static_cast<pid_t>(in.number());
    } else if (frame->kind == kJobDone) {
      done.push_back({*slot.job, slot.worker, std::move(frame->fields)});
      slot.job.reset();
    }
  }
}

// The result may be empty: after a timeout, a signal, a byte on `wake_fd`, or a frame that only
// announces a worker. `wake_fd` is polled but not read, so the caller has to drain it.
std::vector<WorkerSlots::Done> WorkerSlots::wait(int wake_fd, int timeout_ms) {
  std::vector<pollfd> fds;
  if (wake_fd >= 0) fds.push_back({wake_fd, POLLIN, 0});
  for (const Slot& slot : slots_)
    if (slot.reply_fd >= 0) fds.push_back({slot.reply_fd, POLLIN, 0});
  if (::poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR)
    throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
  std::vector<Done> done;
  for (Slot& slot : slots_) {
    read_available(slot.reply_fd, slot.inbox);
    take_frames(slot, done);
    // Checked after the frames are taken, so an answer sent just before the slot ended still
    // counts.
    if (slot.reply_fd < 0 && slot.job) {
      // The slot itself is gone, with what it knew of its worker.
      done.push_back({*slot.job, slot.worker, std::nullopt});
      slot.job.reset();
    }
  }
  return done;
}

// Without `kill`, a slot finishes and answers the job in hand, then finds its command pipe closed
// and exits.
std::vector<WorkerSlots::Done> WorkerSlots::stop(bool kill) {
  for (Slot& slot : slots_) {
    // The negative pid means the slot's process group, so workers that stayed in it are killed
    // too. start() sets the group on both sides of the fork, so it exists whichever ran first.
    if (kill) ::kill(-slot.pid, SIGKILL);
    ::close(slot.command_fd);
  }
  std::vector<Done> done;
  for (Slot& slot : slots_) {
    int status = 0;
    wait_for(slot.pid, status);
    while (slot.reply_fd >= 0) {
      read_available(slot.reply_fd, slot.inbox);
      take_frames(slot, done);
    }
    // A job still without an answer is returned with none, so that the caller hears of it.
    if (slot.job) done.push_back({*slot.job, slot.worker, std::nullopt});
  }
  // Leaves the destructor nothing to stop a second time.
  slots_.clear();
  return done;
}

}  // namespace mxd
