// A batch worker: one input read once and written in every format, in a
// process of its own, which tells its slot how it went and leaves.
#pragma once

#include <memory>
#include <vector>

#include "batch_plan.h"
#include "command_line.h"
#include "output_file.h"
#include "worker_pool.h"

namespace mxd {

// What the processes of a batch share, set before the first is started.
struct Work {
  const Options& options;
  const std::vector<Format>& formats;
  std::shared_ptr<const OpenFolder> output_dir;
  // The read end of a pipe that only the batch holds open for writing: it
  // ends when the batch does, however it died.
  int lifeline_fd = -1;
};

// The worker's work, in the process its slot forked (worker_pool.h): its
// result goes to `result_fd`.
[[noreturn]] void run_worker(const BatchJob& job, const Work& work, int result_fd);

}  // namespace mxd
