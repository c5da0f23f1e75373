// mxdcat update: the drawings beneath the folders read in worker processes
// (worker_pool.h), each entry written by this process alone, one drawing a
// transaction, so that an interrupted update leaves a catalogue that the
// next one completes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drawing_tree.h"

namespace mxdcat {

struct UpdateOptions {
  std::string catalogue;
  std::vector<std::string> folders;  // folders, or drawings
  unsigned jobs = 0;                 // 0: one per core
  double timeout_seconds = 300;
  std::optional<unsigned long long> max_memory_mb;
  mxd::WalkRules walk;
  bool quiet = false;    // no line but the failures
  bool verbose = false;  // a line for every entry added, read again, moved or removed
};

// The exit status: 0 when every drawing found is in the catalogue (a
// broken one included, as broken), 1 when one could not be read at all
// or a folder is missing. Throws CatalogueError.
int run_update(const UpdateOptions& options, const std::string& program_version);

// The worker's part: reads the drawing at `path` and sends its record to
// `result_fd`, then leaves.
[[noreturn]] void read_drawing(const std::string& path, int result_fd);

}  // namespace mxdcat
