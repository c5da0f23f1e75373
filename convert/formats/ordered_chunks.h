// A long output made of many independent pieces (a drawing's elements),
// formatted on several threads and written in order: the bytes are the same
// whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>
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

// The runs a writer cuts items first .. last - 1 into for `threads`: by
// weight when threads share them out; on one thread, where nothing is
// shared out and weighing would cost a walk over the items, by count.
template <class WeightOf>
std::vector<std::size_t> runs_for(const WriterThreads& threads, std::size_t first, std::size_t last,
                                  WeightOf weight_of) {
  if (writer_threads(threads) <= 1)
    return cut_into_runs(first, last, threads.items_per_chunk, [](std::size_t) { return std::size_t{1}; });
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

}  // namespace mxd
