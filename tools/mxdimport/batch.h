// Batch conversion: every input in a worker process of its own, so that a
// crash, a hang or a runaway allocation fails that input alone.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "batch_report.h"
#include "command_line.h"
#include "output_tree.h"
#include "worker.h"

namespace mxd {

// Called once every input is done and its line printed, before the closing
// line, with how each input ended and OUTDIR: what a batch does with its
// outputs as a whole (--one-pdf). Gives an exit status, 0 when it went well.
using BatchFinished =
    std::function<int(const std::vector<JobState>& states, const std::shared_ptr<const OpenFolder>& output_dir)>;

// Runs the batch that `options` (with -d) describes and returns the exit
// status. Throws UsageError before any work when the inputs collide. An
// interrupt stops the workers, writes the report and ends the program with
// the same signal.
int run_batch(const Options& options, const BatchFinished& finished = {});

// One input in a worker process of its own, as a batch's slot runs it:
// the worker's number goes to `reply_fd` as a frame, `command_fd` is
// closed in the worker. Waits for it and says how it ended.
JobOutcome run_job(const BatchJob& job, std::size_t index, const Work& work, int command_fd, int reply_fd);

}  // namespace mxd
