// What a batch tells: one short result line per input in input order, on
// standard error before it the lines about that input (each beginning with
// the program and the input), a progress line on a terminal, the closing
// line and the failures again, the totals and the exit status (the report
// file is report_file.h's).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch_plan.h"
#include "command_line.h"
#include "manifest.h"
#include "output_file.h"
#include "worker_result.h"

namespace mxd {

using Clock = std::chrono::steady_clock;

// One input of the batch and how it ended.
struct JobState {
  BatchJob job;
  JobStatus status = JobStatus::kNotRun;
  int signal_number = 0;
  WorkerResult result;
  bool has_result = false;
  std::string messages;  // its lines for standard error, grouped (input_lines.h)
  double seconds = 0;
  bool done = false;
  // The input as it was when the batch looked at it, for the manifest;
  // none when it is no regular file or could not be read.
  std::optional<InputKey> key;
};

class BatchReport {
 public:
  BatchReport(const Options& options, bool progress) : options_(options), progress_(progress) {}

  std::vector<JobState>& states() { return states_; }
  void start() { started_ = Clock::now(); }

  // The lines of the inputs done, up to the first that is not.
  void print_finished_in_order();
  void show_progress();
  void clear_progress();
  // After an interrupt, in place of a line for each input that did not run.
  void print_interruption();
  void print_closing_line();
  // Each input that failed, a line each, up to a limit; `report_written`
  // says whether the rest can be found in a report.
  void print_failures_again(bool report_written);
  int exit_status() const;

  // Whether output `index` is in place after the run; a partly written
  // input's left-out formats are not.
  static bool output_in_place(const JobState& s, std::size_t index);

  struct Totals {
    std::size_t count[static_cast<int>(JobStatus::kNotRun) + 1] = {};
    std::size_t num_items = 0, num_failed_items = 0;
    FailureCounts failures;
  };
  Totals totals() const;

 private:
  static bool written(const JobState& s);  // or with nothing to write
  // What is in place of an input's outputs after the run; a partly written
  // one's left-out formats are not.
  static std::vector<std::string> outputs_in_place(const JobState& s);
  // In a dry run, a job that would need a worker.
  bool would_convert(const JobState& s) const;
  std::string result_line(const JobState& s) const;
  // Why an input did not get its outputs, when something says so: what is
  // wrong with the file, or why its outputs were not written, one a line.
  static std::vector<std::string> why_not(const JobState& s);
  // The lines under a result line that say why outputs were not written.
  static bool says_why_below(const JobState& s);
  // One line for an input that failed, with why.
  std::string failure_line(const JobState& s) const;

  const Options& options_;
  const bool progress_;
  bool progress_shown_ = false;
  std::vector<JobState> states_;
  std::size_t printed_ = 0;
  Clock::time_point started_;
};

}  // namespace mxd
