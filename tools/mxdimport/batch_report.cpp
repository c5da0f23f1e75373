#include "batch_report.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "convert/text/encoding.h"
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

// [{"a": .., "b": ..}, ...] of two text fields of each entry.
template <class T>
void append_pairs(std::string& json, const std::vector<T>& entries, const char* a, std::string T::*field_a,
                         const char* b, std::string T::*field_b,
                         void (*append_b)(std::string&, std::string_view) = append_json_string) {
  json += "[";
  for (std::size_t k = 0; k < entries.size(); ++k) {
    json += std::string(k == 0 ? "{\"" : ", {\"") + a + "\": ";
    append_json_string(json, entries[k].*field_a);
    json += std::string(", \"") + b + "\": ";
    append_b(json, entries[k].*field_b);
    json += "}";
  }
  json += "]";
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

bool BatchReport::written(const JobState& s) { return s.status == JobStatus::kOk || s.status == JobStatus::kUpToDate; }

std::vector<std::string> BatchReport::outputs_in_place(const JobState& s) {
  if (written(s)) return s.job.outputs;
  std::vector<std::string> in_place;
  if (s.status == JobStatus::kPartlyWritten && s.has_result)
    for (std::size_t i = 0; i < s.job.outputs.size() && i < s.result.left_out.size(); ++i)
      if (s.result.left_out[i].empty()) in_place.push_back(s.job.outputs[i]);
  return in_place;
}

std::string BatchReport::result_line(const JobState& s) const {
  std::string line = s.job.input + ": " + status_text(s.status, s.signal_number);
  const std::vector<std::string> outputs = outputs_in_place(s);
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
    if (!written(s)) ++failures;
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
  std::string line = std::to_string(states_.size()) + (states_.size() == 1 ? " input:" : " inputs:");
  const char* separator = " ";
  for (int i = 0; i <= static_cast<int>(JobStatus::kNotRun); ++i) {
    if (t.count[i] == 0) continue;
    const auto status = static_cast<JobStatus>(i);
    line += separator + std::to_string(t.count[i]) + " " +
            (status == JobStatus::kCrashed ? std::string("crashed") : status_text(status));
    separator = ", ";
  }
  line += "; " + std::to_string(t.num_items) + " items, " + std::to_string(t.num_failed_items) + " failed; " +
          duration_text(std::chrono::duration<double>(Clock::now() - started_).count());
  std::cout << line << '\n';
  std::cout.flush();
}

void BatchReport::write_report(const OutputTarget& target) {
  std::string json = "{\n  \"inputs\": [";
  for (std::size_t i = 0; i < states_.size(); ++i) {
    const JobState& s = states_[i];
    json += i == 0 ? "\n    {" : ",\n    {";
    json += "\"input\": ";
    append_json_file_name(json, s.job.input);
    json += ", \"outputs\": [";
    const std::vector<std::string> outputs = outputs_in_place(s);
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      if (k > 0) json += ", ";
      append_json_file_name(json, outputs[k]);
    }
    json += "], \"left_out\": [";
    const char* separator = "";
    for (std::size_t k = 0; s.has_result && k < s.result.left_out.size() && k < s.job.outputs.size(); ++k) {
      if (s.result.left_out[k].empty()) continue;
      json += std::string(separator) + "{\"output\": ";
      append_json_file_name(json, s.job.outputs[k]);
      json += ", \"reason\": ";
      append_json_string(json, s.result.left_out[k]);
      json += "}";
      separator = ", ";
    }
    json += "], \"status\": ";
    append_json_string(json, status_text(s.status, s.signal_number));
    json += ", \"read\": ";
    json += s.has_result ? (s.result.read ? "true" : "false") : "null";
    json += ", \"items\": " + std::to_string(s.result.num_items) + ", \"failed_items\": ";
    append_pairs(json, s.result.failed_items, "name", &FailedItem::name, "kind", &FailedItem::kind);
    json += ", \"messages\": ";
    append_pairs(json, s.result.messages, "channel", &Message::channel, "text", &Message::text, append_json_file_name);
    json += ", \"seconds\": " + format_real(s.seconds) + "}";
  }
  const Totals t = totals();
  json += "\n  ],\n  \"totals\": {\"inputs\": " + std::to_string(states_.size());
  for (int i = 0; i <= static_cast<int>(JobStatus::kNotRun); ++i) {
    std::string key = i == static_cast<int>(JobStatus::kCrashed) ? "crashed" : status_text(static_cast<JobStatus>(i));
    std::replace(key.begin(), key.end(), ' ', '_');
    json += ", \"" + key + "\": " + std::to_string(t.count[i]);
  }
  json += ", \"items\": " + std::to_string(t.num_items) + ", \"failed_items\": " + std::to_string(t.num_failed_items);
  json += ", \"seconds\": " + format_real(std::chrono::duration<double>(Clock::now() - started_).count());
  json += "}\n}\n";
  try {
    OutputFile file(target);
    file.stream() << json;
    file.commit();
  } catch (const OutputError& e) {
    print_failure(e.what());
    report_failed_ = true;
  }
}

int BatchReport::exit_status() const {
  bool all_written = !report_failed_;
  bool item_failed = false;
  for (const JobState& s : states_) {
    all_written = all_written && written(s);
    item_failed = item_failed || (s.has_result && !s.result.failed_items.empty());
  }
  if (!all_written) return exit_failed;
  return options_.strict && item_failed ? exit_item_failed : 0;
}

}  // namespace mxd
