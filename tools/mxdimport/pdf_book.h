// Several drawings as the pages of one PDF, each on its own paper and
// scale, in input order:
// - `mxdimport -o OUT.pdf A.mxd B.mxd ...`: each drawing read in a worker
//   process of its own, as a batch runs its inputs (run_job), which writes
//   its one-page PDF into a private folder; the pages are then put
//   together into OUT, written as any OUT is (a temporary file renamed
//   into place).
// - `-d OUTDIR --one-pdf NAME`: the PDFs the batch wrote, gathered into
//   OUTDIR/NAME once every input is done.
// A drawing that cannot be read or does not fit is left out with its
// reason; the others are still written, and the run exits 1.
#pragma once

#include <memory>
#include <vector>

#include "batch.h"
#include "command_line.h"

namespace mxd {

// Returns the exit status.
int run_pdf_book(const Options& options);

// The BatchFinished of --one-pdf.
int gather_one_pdf(const Options& options, const std::vector<JobState>& states,
                   const std::shared_ptr<const OpenFolder>& output_dir);

}  // namespace mxd
