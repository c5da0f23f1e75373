// What a worker tells the slot that started it about its one input, and
// what a slot tells the batch, in the frames' fields (frames.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "convert/model/model.h"
#include "frames.h"

namespace mxd {

enum class JobStatus {
  kOk,
  kUpToDate,
  kSkipped,     // nothing to convert: a folder loop
  kStillBroken,  // not read before, and neither it nor the reader has changed since: not tried again
  kFailed,      // not read
  kNotWritten,  // read, but an output could not be written
  kPartlyWritten,  // read; a format that the drawing itself keeps out was left out, the others written
  kCrashed,
  kTimeout,
  kOutOfMemory,
  kInterrupted,  // the batch was stopped while it ran
  kNotRun,       // the batch was stopped before it started
};

// "ok", "not written", ...; a crash names its signal.
std::string status_text(JobStatus status, int signal_number = 0);

// An extent in the drawing plane, in millimetres (one drawing unit is one).
struct PlaneExtent {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// What a drawing that was read holds, as a report gives it.
struct DrawingFigures {
  ItemCounts counts;
  // Their keys and counts: what items say of a layer's visibility is the
  // summary's alone.
  std::vector<LayerCount> layers;
  // Of what the drawing formats draw: the chosen layers' items, on the
  // layers shown. None when nothing is drawn, and when the only format is
  // JSON, which is written as the import goes and keeps no model to measure.
  std::optional<PlaneExtent> extent;
};

struct WorkerResult {
  JobStatus status = JobStatus::kFailed;
  bool read = false;
  // Not read, though the file opened and the plug-in took all it asked
  // for: the same file stays unreadable to the same plug-in.
  bool broken = false;
  std::size_t num_items = 0;  // compound members counted
  // Read: what the drawing holds. None when not read, and for an input
  // settled by a manifest of the first format, which did not keep them.
  std::optional<DrawingFigures> figures;
  std::vector<FailedItem> failed_items;
  std::vector<Message> messages;
  // Partly written: one entry per output in the order of the formats, why
  // it was left out; empty for each one written.
  std::vector<std::string> left_out;
  // Not read: what is wrong with the file (diagnosis.h), when the inspector
  // could tell: its class ("cut short") and the class with what was found;
  // both empty otherwise.
  std::string broken_class;
  std::string broken_what;
  // Why it was not read or not written, as the line on standard error says
  // it, the input's name left out: for a diagnosed file the class with what
  // was found and the reader's message.
  std::string reason;
  // One entry per output in the order of the formats: the paper and scale
  // a PDF or PNG was drawn on (the fit page at the one scale asked, or the
  // loop's choice); none for the other formats and an output not written.
  std::vector<std::optional<Sheet>> sheets;
  // With --contours: the report, without the pieces of each contour.
  std::optional<ContourReport> contours;
};

std::string encode(const WorkerResult& result);
// Nothing when the bytes are not one whole result.
std::optional<WorkerResult> decode(std::string_view bytes);

// How one input's worker ended, as its status says and as it was seen from
// outside: killed, crashed, or with what it sent.
struct JobOutcome {
  JobStatus status = JobStatus::kFailed;
  int signal_number = 0;
  double seconds = 0;
  std::optional<WorkerResult> result;  // none when the worker died first
  std::string messages;                // what it wrote on standard error
};

std::string encode(const JobOutcome& outcome);
std::optional<JobOutcome> decode_outcome(std::string_view bytes);

}  // namespace mxd
