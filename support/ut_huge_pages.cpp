/*
 * Prepares large memory blocks for use: one function advises the kernel to back a block with huge
 * pages, the other touches its pages from several threads so that page faults are taken in
 * parallel. Both leave small blocks alone.
 */
#include "support/ut_huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "support/threads.h"

void ut_advise_huge_pages(const void* data, std::size_t bytes) {
  // Below a huge page or two there is nothing to gain.
  constexpr std::size_t worth_bytes = std::size_t{4} << 20;
  if (data == nullptr || bytes < worth_bytes) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // Rounded inward: with 4096-byte pages, a start of 5000 gives 8192, so neighbouring data gets no
  // advice.
  const std::uintptr_t first = (start + page - 1) / page * page;  // the pages wholly inside
  const std::uintptr_t end = (start + bytes) / page * page;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void ut_fault_in_parallel(void* data, std::size_t bytes) {
  constexpr std::size_t worth_bytes = std::size_t{16} << 20;
  constexpr unsigned most_threads = 8;
  const unsigned num_threads = std::min(support::available_processors(), most_threads);
  if (data == nullptr || bytes < worth_bytes || num_threads <= 1) return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  auto* const first = static_cast<volatile unsigned char*>(data);
  auto touch = [first, page](std::size_t from, std::size_t to) {
    // Writes a zero into each page, so the block must not hold data yet; volatile keeps the
    // stores.
    for (std::size_t at = from; at < to; at += page) first[at] = 0;
  };
  // Rounded up to whole pages so that the shares cover the block: 16 MiB over 8 threads gives 2
  // MiB each.
  const std::size_t share = (bytes / num_threads + page - 1) / page * page;
  std::vector<std::thread> threads;
  try {
    for (unsigned t = 1; t < num_threads && t * share < bytes; ++t)
      threads.push_back(support::start_thread([&touch, t, share, bytes] {
        touch(t * share, std::min(bytes, (t + 1) * share));
      }));
  } catch (const std::system_error&) {
    // If the third helper fails to start, two are running, and the caller touches everything from
    // share 3 on.
    touch((threads.size() + 1) * share, bytes);  // the shares of the threads not to be had
  }
  touch(0, std::min(bytes, share));
  for (std::thread& t : threads) t.join();
}
