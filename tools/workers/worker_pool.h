// The processes of a batch: every job in a worker process of its own, so
// that a crash, a hang or a runaway allocation fails that job alone, under
// a time limit and a memory limit. Forking a process that has this many
// libraries mapped costs a good part of a millisecond, so slot processes
// fork the workers side by side, and the parent only hands out jobs and
// gathers what comes back.
//
//   parent --command--> slot --fork--> worker --result, stderr--> slot --answer--> parent
//
// What a job is, what its command and its answer hold, and what a worker
// does are the caller's; here only bytes travel, in frames (frames.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mxd {

// A worker that ran out of memory and could not even say so.
constexpr int worker_out_of_memory = 86;

struct WorkerLimits {
  double timeout_seconds = 300;
  std::optional<unsigned long long> max_memory_mb;  // the worker's address space; none: no limit
};

// How a worker ended, as it was seen from outside.
struct WorkerEnding {
  bool started = false;
  std::string cannot_start;  // why no worker could be started (the system's reason)
  pid_t pid = 0;
  bool exited = false;  // else a signal ended it
  int exit_code = 0;
  int signal_number = 0;
  bool timed_out = false;  // the slot killed it at the time limit
  double seconds = 0;
  std::string result;    // what it sent, whole or not
  std::string messages;  // what it wrote on standard error
};

// A process of the batch ends with its parent: `signal_number` is what it
// gets then. A parent gone before the call is seen at once.
void end_with_parent(pid_t parent, int signal_number);

// A slot as its own process sees it, for the job it runs.
class SlotSide {
 public:
  SlotSide(int command_fd, int reply_fd) : command_fd_(command_fd), reply_fd_(reply_fd) {}
  // Forks the job's worker and waits for it: `work(result_fd)` runs in it
  // and must not return. The worker starts with the ending signals at
  // their defaults, SIGTERM when its slot ends, its standard error on a
  // pipe of the slot's and its address space limited. The parent learns
  // its number before it begins, so that a slot killed before it could
  // say so leaves a worker that has made nothing.
  WorkerEnding run_worker(std::uint64_t job, const WorkerLimits& limits, const std::function<void(int result_fd)>& work);

 private:
  int command_fd_;
  int reply_fd_;
};

// What a slot does with a job handed to it, in the slot's process: runs it
// (in a worker, through `slot`) and gives the bytes of its answer.
using SlotJob = std::function<std::string(std::uint64_t job, std::string_view command, SlotSide& slot)>;

class WorkerSlots {
 public:
  WorkerSlots() = default;
  WorkerSlots(const WorkerSlots&) = delete;
  WorkerSlots& operator=(const WorkerSlots&) = delete;
  ~WorkerSlots();

  // Starts `n` slots, each in a process group of its own with its workers,
  // so that an interrupt from the terminal reaches the parent alone, which
  // stops them all; a slot ends with the parent. `close_in_slots` are
  // descriptors of the parent's that no slot may hold. Throws
  // std::runtime_error when a pipe or a process cannot be had.
  void start(std::size_t n, const SlotJob& job, const std::vector<int>& close_in_slots = {});

  std::size_t size() const { return slots_.size(); }
  // A slot that runs no job and is still there.
  bool idle(std::size_t slot) const;
  bool any_busy() const;
  void hand_out(std::size_t slot, std::uint64_t job, std::string_view command);

  struct Done {
    std::uint64_t job = 0;
    pid_t worker = 0;  // 0 when none was started yet
    std::optional<std::string> answer;  // none: the slot was lost with it
  };
  // Waits until a slot sends something, `wake_fd` is readable or
  // `timeout_ms` pass, and gives the jobs that ended.
  std::vector<Done> wait(int wake_fd, int timeout_ms);
  // Tells the slots to end, or kills them and their workers, and waits for
  // them: what ended meanwhile comes back with its answer, what was still
  // running without.
  std::vector<Done> stop(bool kill);

 private:
  struct Slot {
    pid_t pid = -1;
    int command_fd = -1;
    int reply_fd = -1;
    std::string inbox;  // frames as they arrive
    std::optional<std::uint64_t> job;
    pid_t worker = 0;
  };
  void take_frames(Slot& slot, std::vector<Done>& done);
  std::vector<Slot> slots_;
};

// Appends what `fd` has ready to `into`, without waiting; closes the
// descriptor at its end and sets it to -1.
void read_available(int& fd, std::string& into);

}  // namespace mxd
