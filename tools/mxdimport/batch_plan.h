// What a batch will do, worked out before any work starts: every input
// drawing, found in the files and folders named, with the outputs it will
// write. Two inputs that would write the same output are refused here.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"

namespace mxd {

struct BatchJob {
  std::string input;
  std::vector<std::string> outputs;  // one per format, in the order of the formats
  // Set when the input cannot even be looked at (a folder that cannot be
  // read): the job fails with this line and no worker runs.
  std::string problem;
};

// Throws UsageError naming both inputs when two would write the same output
// (compared ignoring case, as a case-blind disk would) or are one file.
std::vector<BatchJob> plan_batch(const std::vector<std::string>& inputs, const std::string& output_dir,
                                 const std::vector<Format>& formats);

// True when every output exists and was changed after the input.
bool outputs_up_to_date(const BatchJob& job);

// Whether a file name ends in .mxd, in any case.
bool is_drawing_name(const std::string& name);

}  // namespace mxd
