// Batch conversion: every input in a worker process of its own, so that a
// crash, a hang or a runaway allocation fails that input alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch_report.h"
#include "command_line.h"
#include "output_tree.h"
#include "worker.h"
#include "worker_pool.h"

namespace mxd {

// Called once every input is done and its line printed, before the closing
// line, with how each input ended and OUTDIR: what a batch does with its
// outputs as a whole (--one-pdf). Gives an exit status, 0 when it went well.
using BatchFinished =
    std::function<int(const std::vector<JobState>& states, const std::shared_ptr<const OpenFolder>& output_dir)>;

// Runs the batch that `options` (with -d) describes and returns the exit
// status; `program_version` goes into OUTDIR's manifest with each output.
// Throws UsageError before any work when the inputs collide, OutputError
// when another batch works in OUTDIR. An interrupt stops the workers,
// writes the report and the manifest and ends the program with the same
// signal. `finished` runs after the manifest is saved and is not in it.
int run_batch(const Options& options, const std::string& program_version, const BatchFinished& finished = {});

// One input in a worker process of its own started through `slot`, as a
// batch's slot runs it. Waits for it and says how it ended, its lines
// grouped under the input as a batch prints them.
JobOutcome run_job(const BatchJob& job, std::uint64_t index, const Work& work, SlotSide& slot);

}  // namespace mxd
