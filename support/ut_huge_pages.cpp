#include "support/ut_huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void ut_advise_huge_pages(const void* data, std::size_t bytes) {
  // Below a huge page or two there is nothing to gain.
  constexpr std::size_t worth_bytes = std::size_t{4} << 20;
  if (data == nullptr || bytes < worth_bytes) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + page - 1) / page * page;  // the pages wholly inside
  const std::uintptr_t end = (start + bytes) / page * page;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
