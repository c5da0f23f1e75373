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
  if (seconds < 59.95) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else {
    const long s = std::lround(seconds);
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

void BatchReport::print_finished_in_order() {
  while (printed_ < states_.size() && states_[printed_].done) {
    clear_progress();
    const JobState& state = states_[printed_++];
    if (!state.messages.empty()) {
      // The worker's lines as one block under the input's name.
      std::cout.flush();
      std::string block = escaped_for_terminal(state.job.input) + ":\n";
      std::string::size_type from = 0;
      while (from < state.messages.size()) {
        std::string::size_type end = state.messages.find('\n', from);
        if (end == std::string::npos) end = state.messages.size();
        block += "  " + state.messages.substr(from, end - from) + "\n";
        from = end + 1;
      }
      std::fwrite(block.data(), 1, block.size(), stderr);
    }
    std::cout << escaped_for_terminal(result_line(state)) << '\n';
  }
  std::cout.flush();
}

bool BatchReport::written(const JobState& s) {
  return s.status == JobStatus::kOk || s.status == JobStatus::kUpToDate || s.status == JobStatus::kSkipped;
}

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

bool BatchReport::would_convert(const JobState& s) const { return options_.dry_run && s.status == JobStatus::kNotRun; }

std::string BatchReport::result_line(const JobState& s) const {
  std::string line = s.job.input + ": " + (would_convert(s) ? "would convert" : status_text(s.status, s.signal_number));
  if (s.has_result && !s.result.broken_what.empty()) line += ": " + s.result.broken_what;
  const std::vector<std::string> outputs = would_convert(s) ? s.job.outputs : outputs_in_place(s);
  for (std::size_t i = 0; i < outputs.size(); ++i) line += (i == 0 ? " -> " : ", ") + outputs[i];
  if (s.has_result && s.result.read)
    line += " (" + std::to_string(s.result.num_items) + " items, " + std::to_string(s.result.failed_items.size()) +
            " failed)";
  return line;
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
  std::string line = "\r\x1b[K" + std::to_string(done) + "/" + std::to_string(states_.size()) + " done, " +
                     std::to_string(failures) + " failed, " + duration_text(elapsed) + " elapsed";
  if (done > 0 && done < states_.size())
    line += ", about " + duration_text(elapsed / static_cast<double>(done) * static_cast<double>(states_.size() - done)) +
            " left";
  std::fwrite(line.data(), 1, line.size(), stderr);
  progress_shown_ = true;
}

void BatchReport::clear_progress() {
  if (!progress_shown_) return;
  std::fputs("\r\x1b[K", stderr);
  progress_shown_ = false;
}

BatchReport::Totals BatchReport::totals() const {
  Totals t;
  for (const JobState& s : states_) {
    ++t.count[static_cast<int>(s.status)];
    if (s.has_result) {
      t.num_items += s.result.num_items;
      t.num_failed_items += s.result.failed_items.size();
    }
  }
  return t;
}

void BatchReport::print_closing_line() {
  const Totals t = totals();
  std::string line = std::to_string(states_.size()) + (states_.size() == 1 ? " input" : " inputs");
  const char* separator = ": ";
  for (int i = 0; i <= static_cast<int>(JobStatus::kNotRun); ++i) {
    if (t.count[i] == 0) continue;
    const auto status = static_cast<JobStatus>(i);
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
  line += "; " + std::to_string(t.num_items) + " items, " + std::to_string(t.num_failed_items) + " failed; " +
          duration_text(std::chrono::duration<double>(Clock::now() - started_).count());
  std::cout << line << '\n';
  std::cout.flush();
}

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
