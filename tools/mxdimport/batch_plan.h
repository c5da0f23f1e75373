// What a batch will do, worked out before any work starts: every input
// drawing, found in the files and folders named and in --files-from, with
// the outputs it will write. No single input stops the batch: what keeps an
// input from being converted (outputs that collide with another's, a link
// whose file is gone) is that input's own result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "drawing_tree.h"
#include "manifest.h"
#include "output_file.h"
#include "worker_result.h"

namespace mxd {

struct BatchJob {
  std::string input;
  // The folder inside OUTDIR that the outputs go in ("2019/old", "" for
  // OUTDIR itself), and each output as messages show it (OUTDIR/folder/name),
  // one per format, in the order of the formats.
  std::string output_folder;
  std::vector<std::string> outputs;
  // Set when the input cannot even be looked at (a link whose file is gone,
  // a folder that cannot be read), when its outputs cannot be written (they
  // collide with another input's, or would replace what must stay), or when
  // it is a folder loop: the job ends with this reason and `problem_status`,
  // and no worker runs.
  std::string problem;
  JobStatus problem_status = JobStatus::kFailed;
  // Bit i: output i is up to date and its worker leaves it as it is.
  std::uint64_t kept_outputs = 0;
  bool keeps(std::size_t output) const { return output < 64 && (kept_outputs >> output & 1) != 0; }
};

// "in/a.mxd: not written: output 'out/a.dxf' collides with ...", the line
// that says why a job with a problem ended so.
std::string problem_line(const BatchJob& job);

// An output's own name, without its folder.
std::string output_name(const std::string& output);

// The INPUTs of the command line, then those of --files-from in the order of
// the list. Throws UsageError when the list cannot be read or is no list.
std::vector<std::string> batch_inputs(const Options& options);

// The names in a list as --files-from takes them from `fd`: ended by a
// newline (or a NUL byte), empty ones left out, the last one's end optional.
// Nothing is held but the bytes read, and no name may be longer than a path
// can be. Throws UsageError naming `list_name`.
std::vector<std::string> read_input_list(int fd, const std::string& list_name, bool nul_separated);

// Every drawing of every input, in input order, and what it will write.
// A folder INPUT is walked as drawing_tree.h walks one, by `rules`; what
// stands in the way there is a job with its problem. Inputs whose outputs
// would be one file (compared ignoring case, as a case-blind disk would) or
// a file where another needs a folder are each not written; the same file
// by two names is converted under each, and the same name twice once.
std::vector<BatchJob> plan_batch(const std::vector<std::string>& inputs, const std::string& output_dir,
                                 const std::vector<Format>& formats, const WalkRules& rules = {});

// Before any work: no output may replace an input, nor any existing file
// that is a WinMAX drawing, nor a folder: such a job is not written. The
// report may replace none of these either and is none of the outputs nor
// the manifest, or the command is wrong as a whole: UsageError. Files that
// are there are compared by device and inode, the others by the path they
// resolve to.
void check_batch_files(std::vector<BatchJob>& jobs, const std::string& output_dir,
                       const std::optional<std::string>& report);

// Where the report goes inside OUTDIR, relative to it, when it goes there.
std::optional<std::string> report_inside(const std::string& report, const std::string& output_dir);

// A name as outputs are compared, case-blind disks being common: its ASCII
// letters in lower case.
std::string lower_case(std::string text);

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

}  // namespace mxd
