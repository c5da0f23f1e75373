// What a batch tells: one result line per input in input order, each
// worker's messages as one block under its input, a progress line on a
// terminal, the closing line, the totals and the exit status (the report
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
  std::string messages;  // what the worker wrote on standard error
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
  void print_closing_line();
  int exit_status() const;

  // Whether output `index` is in place after the run; a partly written
  // input's left-out formats are not.
  static bool output_in_place(const JobState& s, std::size_t index);

  struct Totals {
    std::size_t count[static_cast<int>(JobStatus::kNotRun) + 1] = {};
    std::size_t num_items = 0, num_failed_items = 0;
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

  const Options& options_;
  const bool progress_;
  bool progress_shown_ = false;
  std::vector<JobState> states_;
  std::size_t printed_ = 0;
  Clock::time_point started_;
};

}  // namespace mxd
