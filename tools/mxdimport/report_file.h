// The report a batch keeps (--report FILE): what the run was (the program's
// version, the plug-in's hash, the options and INPUTs given, its start and
// end) and a record of each input, in one of three forms (mxdimport(1) has
// their fields and columns):
//   json   one object, written whole at the end;
//   jsonl  an object a line: the run's, then one per input as each ends,
//          then the totals; each line on the file as soon as it is whole;
//   csv    a header and a row per input (RFC 4180), written whole at the end.
// A path that is not UTF-8 is shown with its bytes taken as Windows-1252,
// and its bytes are kept beside it as hexadecimal digits (path_bytes).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch_report.h"
#include "command_line.h"
#include "output_file.h"

namespace mxd {

class ReportFile {
 public:
  // What only the batch knows of the run.
  struct Run {
    std::string program_version;
    std::string plugin_hash;  // empty when it could not be hashed
  };

  // Nothing is written yet.
  ReportFile(OutputTarget target, ReportFormat format, const Options& options, const std::vector<Format>& formats,
             Run run);
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // The run starts now. A report of a line per input is made at once with
  // the run's line, replacing an old one whole. Throws OutputError.
  void start();
  // Input `index` of the batch has ended: a report of a line per input
  // gets its line now, in the order the inputs end.
  void input_done(const JobState& state, std::size_t index);
  // The run is over, or was stopped: a report of a line per input gets the
  // lines of the inputs that have none yet, in input order, and the totals;
  // the others are written whole. False when the report could not be
  // written, which has been said on standard error.
  bool finish(const std::vector<JobState>& states, const BatchReport::Totals& totals);

 private:
  void fail(const OutputError& e);
  void write_line(const JobState& state, std::size_t index);
  void write_json(const std::vector<JobState>& states, const BatchReport::Totals& totals);
  void write_csv(const std::vector<JobState>& states);

  OutputTarget target_;
  const ReportFormat format_;
  const Options& options_;
  const std::vector<Format> formats_;
  const Run run_;
  std::chrono::system_clock::time_point started_at_;
  std::chrono::steady_clock::time_point started_;
  std::unique_ptr<OutputFile> lines_;  // a report of a line per input, open while the run goes
  std::vector<bool> line_written_;
  bool failed_ = false;
};

}  // namespace mxd
