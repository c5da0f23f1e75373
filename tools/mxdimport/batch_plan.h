// What a batch will do, worked out before any work starts: every input
// drawing, found in the files and folders named, with the outputs it will
// write. Two inputs that would write the same output are refused here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "manifest.h"
#include "output_file.h"

namespace mxd {

struct BatchJob {
  std::string input;
  // The folder inside OUTDIR that the outputs go in ("2019/old", "" for
  // OUTDIR itself), and each output as messages show it (OUTDIR/folder/name),
  // one per format, in the order of the formats.
  std::string output_folder;
  std::vector<std::string> outputs;
  // Set when the input cannot even be looked at (a folder that cannot be
  // read), or when what is in OUTDIR already keeps its outputs out (a
  // folder where one goes): the job ends with this line and no worker runs.
  std::string problem;
  bool problem_is_output = false;  // the input is fine; an output cannot be written
  // Bit i: output i is up to date and its worker leaves it as it is.
  std::uint64_t kept_outputs = 0;
  bool keeps(std::size_t output) const { return output < 64 && (kept_outputs >> output & 1) != 0; }
};

// An output's own name, without its folder.
std::string output_name(const std::string& output);

// Throws UsageError naming both inputs when two would write the same output
// (compared ignoring case, as a case-blind disk would), when one would
// write a file where another needs a folder, or when they are one file.
std::vector<BatchJob> plan_batch(const std::vector<std::string>& inputs, const std::string& output_dir,
                                 const std::vector<Format>& formats);

// Before any work: no output and no report may replace an input, nor any
// existing file that is a WinMAX drawing, and the report is none of the
// outputs nor the manifest. Files that are there are compared by device and inode, the
// others by the path they resolve to. Throws UsageError. A job whose output
// would replace a folder in OUTDIR gets its problem here.
void check_batch_files(std::vector<BatchJob>& jobs, const std::string& output_dir,
                       const std::optional<std::string>& report);

// Where the report goes inside OUTDIR, relative to it, when it goes there.
std::optional<std::string> report_inside(const std::string& report, const std::string& output_dir);

// Output `index` of the job inside OUTDIR: "2019/a.dxf".
std::string output_inside(const BatchJob& job, std::size_t index);

// Each output as it is in OUTDIR now: its size and time when it is a file
// of its own; none when it is missing, a link or anything else.
std::vector<std::optional<FileStamp>> output_stamps(const BatchJob& job,
                                                    const std::shared_ptr<const OpenFolder>& output_dir);

// For each output, whether it exists in OUTDIR as a file of its own (a link
// there counts as missing) and is still the file `written` says was
// written, one per output.
std::vector<bool> outputs_up_to_date(const BatchJob& job, const std::vector<std::optional<FileStamp>>& written,
                                     const std::shared_ptr<const OpenFolder>& output_dir);

// Whether a file name ends in .mxd, in any case.
bool is_drawing_name(const std::string& name);

}  // namespace mxd
