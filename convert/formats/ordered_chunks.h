// A long output made of many independent pieces (a drawing's elements),
// formatted on several threads and written in order: the bytes are the same
// whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "convert/text/block_writer.h"
#include "convert/drawing/drawing_options.h"

namespace mxd {

constexpr unsigned max_writer_threads = 8;

// The processors this process may run on (its affinity), at least one.
unsigned available_processors();

// The threads WriterThreads asks for, at least one.
unsigned writer_threads(const WriterThreads& asked);

// Cuts items first .. last - 1 into runs, weighed by weight_of(index): a
// run ends with the item that brings it to `weight` or more. Gives the
// start of every run, then `last`.
template <class WeightOf>
std::vector<std::size_t> cut_into_runs(std::size_t first, std::size_t last, std::size_t weight, WeightOf weight_of) {
  std::vector<std::size_t> starts;
  std::size_t taken = weight;
  for (std::size_t i = first; i < last; ++i) {
    if (taken >= weight) {
      starts.push_back(i);
      taken = 0;
    }
    taken += weight_of(i);
  }
  starts.push_back(last);
  return starts;
}

// The runs a writer cuts items first .. last - 1 into, by weight: the same
// on any number of threads, so that a writer whose runs show in its bytes
// (the PDF's streams) writes the same bytes on each.
template <class WeightOf>
std::vector<std::size_t> runs_for(const WriterThreads& threads, std::size_t first, std::size_t last,
                                  WeightOf weight_of) {
  return cut_into_runs(first, last, threads.items_per_chunk, weight_of);
}

// Formats one chunk, by its index, into the block it is given.
using ChunkFormatter = std::function<void(std::size_t chunk, BlockWriter& out)>;

// Writes chunks 0 .. num_chunks - 1 to `out`, in that order. Each thread
// calls `make_formatter` once and formats with what it gives, so a formatter
// may keep caches of its own; with one thread (or one chunk) the chunks go
// straight into `out`. At most two chunks per thread wait to be written.
// An exception of a formatter stops the others and reaches the caller.
void write_chunks_in_order(std::size_t num_chunks, const WriterThreads& asked, BlockWriter& out,
                           const std::function<ChunkFormatter()>& make_formatter);

// A writer's items bounds.front() .. bounds.back() - 1 in runs (runs_for, a
// run never crossing one of the bounds between: a layer's first item, say),
// formatted on threads and written to `out` in order. The writer gives:
// - scan(begin, end): what the run of items begin .. end - 1 needs from the
//   runs before it, its start. Called for every run in order on the calling
//   thread before any is formatted, so it may carry state from run to run.
// - make_format(): once per thread, a format(start, begin, end, block) that
//   formats a run from its start; its caches must not change the bytes.
template <class WeightOf, class Scan, class MakeFormat>
void write_in_runs(const WriterThreads& threads, const std::vector<std::size_t>& bounds, WeightOf weight_of,
                   Scan&& scan, MakeFormat&& make_format, BlockWriter& out) {
  std::vector<std::size_t> starts;
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    const std::vector<std::size_t> cut = runs_for(threads, bounds[b], bounds[b + 1], weight_of);
    starts.insert(starts.end(), cut.begin(), cut.end() - 1);
  }
  starts.push_back(bounds.back());
  using Start = std::decay_t<std::invoke_result_t<Scan&, std::size_t, std::size_t>>;
  std::vector<Start> run_starts;
  run_starts.reserve(starts.size() - 1);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) run_starts.push_back(scan(starts[k], starts[k + 1]));
  using Format = std::decay_t<std::invoke_result_t<MakeFormat&>>;
  write_chunks_in_order(run_starts.size(), threads, out, [&]() -> ChunkFormatter {
    auto format = std::make_shared<Format>(make_format());
    return [&, format](std::size_t k, BlockWriter& block) { (*format)(run_starts[k], starts[k], starts[k + 1], block); };
  });
}

}  // namespace mxd
