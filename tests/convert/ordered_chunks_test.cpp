/*
 * Checks that output cut into chunks and formatted on several threads is the same as output
 * written in one go. Synthetic chunks and hand-made weights exercise write_chunks_in_order,
 * cut_into_runs, runs_for and write_in_runs on their own; then the SVG, HTML and DXF writers run
 * over the sample models. Each comparison is of complete text or of complete lists of cuts, so it
 * does not matter which thread did which part.
 */
#include "convert/formats/ordered_chunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample_models.h"
#include "convert/formats/dxf/dxf_writer.h"
#include "convert/formats/html/html_writer.h"
#include "convert/formats/svg/svg_writer.h"

namespace mxd {
namespace {

// Chunk k is k copies of a letter of its own, so that a chunk out of place,
// lost or doubled shows.
std::string chunk_text(std::size_t k) { return std::string(k % 300, static_cast<char>('a' + k % 26)) + "|"; }

// Returns what write_chunks_in_order writes for chunk_text. The optional counter gets the number
// of formatters made, and before runs ahead of each chunk, which lets a test throw from inside a
// formatter.
std::string written(std::size_t num_chunks, WriterThreads threads, std::atomic<int>* formatters = nullptr,
                    std::function<void(std::size_t)> before = nullptr) {
  std::ostringstream out;
  {
    // The inner braces end the BlockWriter before out.str() is read, so the result does not depend
    // on when it passes its bytes on.
    BlockWriter block(out);
    write_chunks_in_order(num_chunks, threads, block, [&]() -> ChunkFormatter {
      // Atomic because the factory may be called from several threads.
      if (formatters != nullptr) ++*formatters;
      return [&](std::size_t k, BlockWriter& chunk) {
        if (before) before(k);
        chunk << chunk_text(k);
      };
    });
  }
  return out.str();
}

TEST(WriteChunksInOrder, GivesTheChunksInOrderOnAnyNumberOfThreads) {
  for (std::size_t num_chunks : {0u, 1u, 2u, 7u, 1000u}) {
    std::string expected;
    for (std::size_t k = 0; k < num_chunks; ++k) expected += chunk_text(k);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(std::to_string(num_chunks) + " chunks on " + std::to_string(threads) + " threads");
      std::atomic<int> formatters{0};
      EXPECT_EQ(written(num_chunks, {threads, 1}, &formatters), expected);
      // A formatter may be costly to set up, so there is at most one for each thread that can have
      // work: 8 threads with 2 chunks may make 2. With no chunks at all, one is still allowed.
      EXPECT_LE(formatters.load(), static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(threads, num_chunks))));
    }
  }
}

TEST(WriteChunksInOrder, HandsAFormattersErrorToTheCaller) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    // The error arises in the middle, with chunks before and after it. It has to come out of the
    // call on the caller's thread; an exception that left a worker thread would end the program.
    EXPECT_THROW(written(500, {threads, 1}, nullptr,
                         [](std::size_t k) {
                           if (k == 123) throw std::runtime_error("chunk 123");
                         }),
                 std::runtime_error);
  }
}

TEST(CutIntoRuns, TakesItemsUntilARunHasItsWeight) {
  const std::vector<std::size_t> weights = {1, 1, 5, 1, 1, 1, 9, 1};
  const auto weight_of = [&](std::size_t i) { return weights[i]; };
  // The item that reaches the weight still belongs to the run: 1 + 1 + 5 passes 3 and cuts at 3,
  // then 1 + 1 + 1 equals 3 and cuts at 6, 9 alone cuts at 7, and the last 1 ends at 8 without
  // reaching the weight. An empty range gives its one bound and no run.
  EXPECT_EQ(cut_into_runs(0, 8, 3, weight_of), (std::vector<std::size_t>{0, 3, 6, 7, 8}));
  EXPECT_EQ(cut_into_runs(0, 8, 1, weight_of), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(cut_into_runs(2, 5, 100, weight_of), (std::vector<std::size_t>{2, 5}));
  EXPECT_EQ(cut_into_runs(4, 4, 3, weight_of), (std::vector<std::size_t>{4}));
}

// The PDF's streams show where the runs are cut: the cut is the same on
// any number of threads.
TEST(RunsFor, CutsByWeightOnAnyNumberOfThreads) {
  const std::vector<std::size_t> weights = {1, 1, 5, 1, 1, 1, 9, 1};
  const auto weight_of = [&](std::size_t i) { return weights[i]; };
  // Zero threads is among the accepted settings and must not move the cuts either.
  for (const unsigned threads : {0u, 1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(runs_for({threads, 3}, 0, 8, weight_of), (std::vector<std::size_t>{0, 3, 6, 7, 8}));
  }
}

// Each run's start is the number of runs before it, which only a scan in
// order knows; the run of one item is where a run met a bound.
TEST(WriteInRuns, FormatsEveryRunFromTheStartItsScanGaveWithinTheBounds) {
  // The repeated 5 is an empty stretch, which must give no run and use up no start. With every
  // weight 1 and two items to a run, 0 to 5 ends in the single item 4-5, and 5 to 12 in 11-12.
  const std::vector<std::size_t> bounds = {0, 5, 5, 12};
  for (const WriterThreads threads : {WriterThreads{1, 2}, WriterThreads{2, 2}, WriterThreads{8, 2}}) {
    SCOPED_TRACE(threads.threads);
    std::atomic<bool> formatting{false};
    std::size_t runs_before = 0;
    std::ostringstream out;
    {
      BlockWriter block(out);
      write_in_runs(
          threads, bounds, [](std::size_t) { return std::size_t{1}; },
          [&](std::size_t, std::size_t) {
            // The scans must be finished before any formatting begins. That order also lets the
            // scan use runs_before, a plain counter, while the flag set by the formatters is
            // atomic.
            EXPECT_FALSE(formatting.load());
            return runs_before++;
          },
          [&] {
            return [&](std::size_t start, std::size_t begin, std::size_t end, BlockWriter& chunk) {
              formatting = true;
              chunk << start << ':' << begin << '-' << end << '|';
            };
          },
          block);
    }
    EXPECT_EQ(out.str(), "0:0-2|1:2-4|2:4-5|3:5-7|4:7-9|5:9-11|6:11-12|");
  }
}

// The text writers cut their elements into chunks at every item here: each
// boundary between kinds of items, layers and compounds falls between two
// chunks somewhere in the sample models.
TEST(Writers, GiveTheSameBytesOnAnyNumberOfThreads) {
  using Writer = std::function<void(const Model&, const DrawingOptions&, std::ostream&)>;
  std::ostringstream warnings;
  const std::vector<std::pair<const char*, Writer>> writers = {
      {"svg", [&](const Model& m, const DrawingOptions& o, std::ostream& out) { write_svg(m, o, out, warnings); }},
      {"html", [&](const Model& m, const DrawingOptions& o, std::ostream& out) { write_html(m, o, out, warnings); }},
      {"dxf", [&](const Model& m, const DrawingOptions& o, std::ostream& out) { write_dxf(m, o, out, warnings); }},
      {"dxf 2000",
       [&](const Model& m, DrawingOptions o, std::ostream& out) {
         // The options come by value here, unlike in the other writers, so the version set for
         // this format does not leak into the next one.
         o.dxf_version = DxfVersion::kR2000;
         write_dxf(m, o, out, warnings);
       }},
  };
  for (const auto& [name, model] : test::sample_models()) {
    for (const auto& [format, write] : writers) {
      SCOPED_TRACE(name + std::string(" as ") + format);
      DrawingOptions options;
      // The reference is one thread with up to 4096 items to a chunk; the runs below cut at every
      // item or every second one, so both the threads and the cuts differ from it.
      options.writing = {1, 4096};
      std::ostringstream one;
      write(model, options, one);
      for (const WriterThreads threads : {WriterThreads{2, 1}, WriterThreads{3, 2}, WriterThreads{8, 1}}) {
        options.writing = threads;
        std::ostringstream several;
        write(model, options, several);
        EXPECT_EQ(several.str(), one.str()) << threads.threads << " threads, " << threads.items_per_chunk << " each";
      }
    }
  }
}

}  // namespace
}  // namespace mxd
