/*
 * Turns the states of a batch's jobs into what the user sees: a line per input, a progress line,
 * the failures again, the closing totals and the exit status. Nothing here changes a state; the
 * methods read states_ and keep just how far they have printed and whether a progress line stands
 * on the terminal. Result lines go to standard output, while progress and the workers' messages go
 * to standard error, so the order of flushing and clearing matters. The same few tests of a status
 * decide the wording, the counts and the exit status, which keeps them in agreement.
 */
#include "batch_report.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "convert/text/json_emitter.h"
#include "convert/text/numbers.h"
#include "convert/text/terminal_text.h"
#include "failures.h"

namespace mxd {
namespace {

constexpr int exit_failed = 1;
constexpr int exit_item_failed = 3;

// "4.2 s" under a minute, else "12:05".
std::string duration_text(double seconds) {
  char text[32];
  // From 59.95 on, one decimal would round to "60.0 s", so 59.97 is shown as "1:00" instead. Hours
  // are not split off: 3700 seconds give "61:40".
  if (seconds < 59.95) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else {
    const long s = std::lround(seconds);
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

// Lines come in input order, not in the order of finishing: if inputs 1 and 2 are done while 0
// still runs, nothing is printed, and once 0 is done all three follow. printed_ remembers the
// place between calls, so no input is printed twice.
void BatchReport::print_finished_in_order() {
  while (printed_ < states_.size() && states_[printed_].done) {
    clear_progress();
    const JobState& state = states_[printed_++];
    if (!state.messages.empty()) {
      // Standard output is buffered, so it is flushed before the direct write to standard error;
      // otherwise an input's messages could appear above the lines of earlier inputs.
      std::cout.flush();
      std::fwrite(state.messages.data(), 1, state.messages.size(), stderr);
    }
    // Only an interrupt leaves an input not run; one line tells of them all.
    if (state.status == JobStatus::kNotRun && !would_convert(state)) continue;
    std::cout << escaped_for_terminal(result_line(state)) << '\n';
    if (says_why_below(state))
      for (const std::string& why : why_not(state)) std::cout << "  " << escaped_for_terminal(why) << '\n';
  }
  std::cout.flush();
}

// Means that nothing is left to do for the input, not that this run wrote a file: up-to-date and
// skipped inputs count as well.
bool BatchReport::written(const JobState& s) {
  return s.status == JobStatus::kOk || s.status == JobStatus::kUpToDate || s.status == JobStatus::kSkipped;
}

// For a partly written input, an empty left_out entry means that the output was written. An index
// past the end of left_out counts as not in place.
bool BatchReport::output_in_place(const JobState& s, std::size_t index) {
  if (written(s)) return index < s.job.outputs.size();
  return s.status == JobStatus::kPartlyWritten && s.has_result && index < s.job.outputs.size() &&
         index < s.result.left_out.size() && s.result.left_out[index].empty();
}

std::vector<std::string> BatchReport::outputs_in_place(const JobState& s) {
  std::vector<std::string> in_place;
  for (std::size_t i = 0; i < s.job.outputs.size(); ++i)
    if (output_in_place(s, i)) in_place.push_back(s.job.outputs[i]);
  return in_place;
}

// A dry run leaves its jobs in the not-run state, which otherwise comes from an interrupt; the
// option tells the two apart.
bool BatchReport::would_convert(const JobState& s) const { return options_.dry_run && s.status == JobStatus::kNotRun; }

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// "3844 items (51 failed: 51 unsupported figures)", "12 items".
std::string items_text(std::size_t num_items, std::size_t num_failed, const FailureCounts& failures) {
  std::string text = counted(num_items, "item", "items");
  if (num_failed > 0) text += " (" + std::to_string(num_failed) + " failed: " + failure_counts_text(failures) + ")";
  return text;
}

}  // namespace

// Gives the most telling reason: what is broken in the input, then what the plan found, then the
// worker's reason. A partly written input skips that last one, because each output left out has a
// reason of its own. The result may be empty, as for an input that went well.
std::vector<std::string> BatchReport::why_not(const JobState& s) {
  if (s.has_result && !s.result.broken_what.empty()) return {s.result.broken_what};
  if (!s.job.problem.empty()) return {s.job.problem};
  if (s.has_result && !s.result.reason.empty() && s.status != JobStatus::kPartlyWritten) return {s.result.reason};
  std::vector<std::string> left_out;
  for (std::size_t i = 0; s.has_result && i < s.result.left_out.size() && i < s.job.outputs.size(); ++i)
    if (!s.result.left_out[i].empty()) left_out.push_back(s.job.outputs[i] + " not written: " + s.result.left_out[i]);
  return left_out;
}

bool BatchReport::says_why_below(const JobState& s) {
  return s.status == JobStatus::kNotWritten || s.status == JobStatus::kPartlyWritten;
}

// "a.mxd: ok, 3844 items (51 failed: 51 unsupported figures), 5 outputs":
// a failed file says what is wrong with it here, outputs not written say
// why on lines of their own below.
std::string BatchReport::result_line(const JobState& s) const {
  std::string line = s.job.input + ": " + (would_convert(s) ? "would convert" : status_text(s.status, s.signal_number));
  if (!says_why_below(s)) {
    const std::vector<std::string> why = why_not(s);
    if (!why.empty()) line += ": " + why.front();
  }
  // Items are counted only if the input was read; otherwise a zero would look like an empty
  // drawing.
  if (s.has_result && s.result.read) {
    FailureCounts failures;
    count_failures(s.result.failed_items, failures);
    line += ", " + items_text(s.result.num_items, s.result.failed_items.size(), failures);
  }
  const std::vector<std::string> outputs = would_convert(s) ? s.job.outputs : outputs_in_place(s);
  if (!outputs.empty()) {
    line += ", ";
    if (s.status == JobStatus::kPartlyWritten) line += std::to_string(outputs.size()) + " of ";
    // A partly written input names both numbers, "3 of 5 outputs", so the noun follows the total;
    // otherwise only the outputs in place are counted.
    line += counted(s.status == JobStatus::kPartlyWritten ? s.job.outputs.size() : outputs.size(), "output", "outputs");
    // A dry run says what it would write; -v what was written.
    if (options_.verbose || would_convert(s))
      for (std::size_t i = 0; i < outputs.size(); ++i) line += (i == 0 ? ": " : ", ") + outputs[i];
  }
  return line;
}

// Unlike result_line this puts all reasons on one line, joined by "; ", as there are no lines
// below it here.
std::string BatchReport::failure_line(const JobState& s) const {
  std::string line = s.job.input + ": " + status_text(s.status, s.signal_number);
  const std::vector<std::string> why = why_not(s);
  for (std::size_t i = 0; i < why.size(); ++i) line += (i == 0 ? ": " : "; ") + why[i];
  return line;
}

void BatchReport::print_interruption() {
  std::size_t not_run = 0;
  for (const JobState& s : states_) not_run += s.status == JobStatus::kNotRun;
  std::cout << "interrupted: " << counted(not_run, "input", "inputs") << " not run\n";
  std::cout.flush();
}

void BatchReport::print_failures_again(bool report_written) {
  constexpr std::size_t most_shown = 20;
  std::size_t shown = 0, more = 0;
  for (const JobState& s : states_) {
    // An input that an interrupt kept from its end did not fail, nor did
    // one still broken as it was (the closing line counts those).
    if (written(s) || s.status == JobStatus::kNotRun || s.status == JobStatus::kInterrupted ||
        s.status == JobStatus::kStillBroken)
      continue;
    // Past the limit failures are only counted: of 23, 20 are shown, followed by "and 3 more".
    if (shown == most_shown) {
      ++more;
      continue;
    }
    std::cout << escaped_for_terminal(failure_line(s)) << '\n';
    ++shown;
  }
  if (more > 0) std::cout << "and " << more << " more; " << (report_written ? "see the report" : "see above") << '\n';
  std::cout.flush();
}

void BatchReport::show_progress() {
  if (!progress_) return;
  std::size_t done = 0, failures = 0;
  for (const JobState& s : states_) {
    if (!s.done) continue;
    ++done;
    if (!written(s) && s.status != JobStatus::kStillBroken) ++failures;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
  // The carriage return and the escape sequence erase the line before it is written again, so a
  // shorter text leaves no remains of a longer one. No newline follows, which is why
  // clear_progress must run before other output.
  std::string line = "\r\x1b[K" + std::to_string(done) + "/" + std::to_string(states_.size()) + " done, " +
                     std::to_string(failures) + " failed, " + duration_text(elapsed) + " elapsed";
  // Uses the average time per finished input: 10 of 40 done in 60 seconds makes 6 each, so 30 more
  // take "3:00". Elapsed time already reflects workers running side by side. With none done there
  // is nothing to divide by.
  if (done > 0 && done < states_.size())
    line += ", about " + duration_text(elapsed / static_cast<double>(done) * static_cast<double>(states_.size() - done)) +
            " left";
  std::fwrite(line.data(), 1, line.size(), stderr);
  progress_shown_ = true;
}

void BatchReport::clear_progress() {
  // No escape codes are sent unless a progress line is really there.
  if (!progress_shown_) return;
  std::fputs("\r\x1b[K", stderr);
  progress_shown_ = false;
}

BatchReport::Totals BatchReport::totals() const {
  Totals t;
  for (const JobState& s : states_) {
    // The status value is the index, so the count array must have room for each JobStatus.
    ++t.count[static_cast<int>(s.status)];
    if (s.has_result) {
      t.num_items += s.result.num_items;
      t.num_failed_items += s.result.failed_items.size();
      count_failures(s.result.failed_items, t.failures);
    }
  }
  return t;
}

void BatchReport::print_closing_line() {
  const Totals t = totals();
  std::string line = std::to_string(states_.size()) + (states_.size() == 1 ? " input" : " inputs");
  const char* separator = ": ";
  // Relies on kNotRun being the last status: one added after it would be missing from the line.
  for (int i = 0; i <= static_cast<int>(JobStatus::kNotRun); ++i) {
    if (t.count[i] == 0) continue;
    const auto status = static_cast<JobStatus>(i);
    // Crashes counted together may come from different signals, so the total says "crashed"
    // without naming one.
    line += separator + std::to_string(t.count[i]) + " " +
            (status == JobStatus::kCrashed                      ? std::string("crashed")
             : options_.dry_run && status == JobStatus::kNotRun ? std::string("would convert")
                                                                : status_text(status));
    separator = ", ";
  }
  if (options_.dry_run) {
    std::cout << line << "; nothing written (--dry-run)\n";
    std::cout.flush();
    return;
  }
  line += "; " + items_text(t.num_items, t.num_failed_items, t.failures) + "; " +
          duration_text(std::chrono::duration<double>(Clock::now() - started_).count());
  std::cout << line << '\n';
  std::cout.flush();
}

// An input that was not written outweighs failed items: it gives 1 with or without --strict. Only
// if all inputs are accounted for does --strict turn a failed item into 3; without it, such a run
// still ends with 0.
int BatchReport::exit_status() const {
  bool all_written = true;
  bool item_failed = false;
  for (const JobState& s : states_) {
    // A broken input that nothing has changed fails no run after the one that found it.
    all_written = all_written && (written(s) || s.status == JobStatus::kStillBroken);
    item_failed = item_failed || (s.has_result && !s.result.failed_items.empty());
  }
  if (!all_written) return exit_failed;
  return options_.strict && item_failed ? exit_item_failed : 0;
}

}  // namespace mxd
