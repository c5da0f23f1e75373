// What a batch worker tells its parent about its one input, through a pipe:
// a few counted fields, which the parent checks as it decodes them (a worker
// that crashed may have sent half).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/model.h"

namespace mxd {

enum class JobStatus {
  kOk,
  kUpToDate,
  kFailed,      // not read
  kNotWritten,  // read, but an output could not be written
  kCrashed,
  kTimeout,
  kOutOfMemory,
  kInterrupted,  // the batch was stopped while it ran
  kNotRun,       // the batch was stopped before it started
};

// "ok", "not written", ...; a crash names its signal.
std::string status_text(JobStatus status, int signal_number = 0);

struct FailedItem {
  std::string name;
  std::string kind;  // "curve", "text" or "compound"
};

struct WorkerResult {
  JobStatus status = JobStatus::kFailed;
  bool read = false;
  std::size_t num_items = 0;  // compound members counted
  std::vector<FailedItem> failed_items;
  std::vector<Message> messages;
};

// The items of a model and the ones that failed, compound members too.
void tally_items(ItemRange items, WorkerResult& result);

std::string encode(const WorkerResult& result);
// Nothing when the bytes are not one whole result.
std::optional<WorkerResult> decode(std::string_view bytes);

}  // namespace mxd
