// Batch conversion: every input in a worker process of its own, so that a
// crash, a hang or a runaway allocation fails that input alone.
#pragma once

#include <string>

#include "command_line.h"

namespace mxd {

// Runs the batch that `options` (with -d) describes and returns the exit
// status; `program_version` goes into OUTDIR's manifest with each output.
// Throws UsageError before any work when the inputs collide, OutputError
// when another batch works in OUTDIR. An interrupt stops the workers,
// writes the report and the manifest and ends the program with the same
// signal.
int run_batch(const Options& options, const std::string& program_version);

}  // namespace mxd
