// Batch conversion: every input in a worker process of its own, so that a
// crash, a hang or a runaway allocation fails that input alone.
#pragma once

#include "command_line.h"

namespace mxd {

// Runs the batch that `options` (with -d) describes and returns the exit
// status. Throws UsageError before any work when the inputs collide. An
// interrupt stops the workers, writes the report and ends the program with
// the same signal.
int run_batch(const Options& options);

}  // namespace mxd
