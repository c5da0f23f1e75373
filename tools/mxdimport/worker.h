// A batch worker: one input read once and written in every format, in a
// process of its own, which tells its slot how it went and leaves.
#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>

#include "batch_plan.h"
#include "command_line.h"
#include "output_file.h"

namespace mxd {

// A worker that ran out of memory and could not even say so.
constexpr int worker_out_of_memory = 86;

// What the processes of a batch share, set before the first is started.
struct Work {
  const Options& options;
  const std::vector<Format>& formats;
  std::shared_ptr<const OpenFolder> output_dir;
  // The read end of a pipe that only the batch holds open for writing: it
  // ends when the batch does, however it died.
  int lifeline_fd = -1;
};

// A process of the batch ends with its parent: `signal_number` is what it
// gets then. A parent gone before the call is seen at once.
void end_with_parent(pid_t parent, int signal_number);

// The batch's own handlers go in a process it starts.
void default_ending_signals();

// The worker's process, forked by `slot`: its standard error goes to
// `error_fd`, its result to `result_fd`.
[[noreturn]] void run_worker(const BatchJob& job, const Work& work, pid_t slot, int error_fd, int result_fd);

}  // namespace mxd
