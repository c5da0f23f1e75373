// Large arrays that are filled at once (the list of translators, a model's
// items, a drawing's items) ask the system for huge pages before they are
// first touched. A million entries in 4 KiB pages cost tens of thousands of
// page faults, each of which takes longer than writing its page.
//
// Thread rule: none needed; the advice keeps no state, so any thread may ask
// it for memory of its own.
#pragma once

#include <cstddef>
#include <vector>

// A hint only: nothing changes for a small array, on a system without
// transparent huge pages, or for memory already touched.
void ut_advise_huge_pages(const void* data, std::size_t bytes);

// Touches every page of `bytes` at `data`, room that nothing lives in yet
// and that is about to be filled whole, on several threads at once: where
// the first touch of memory costs more than writing it (a virtual machine's
// fresh pages), the clearing of the pages is shared out. Nothing for a small
// array, or on one processor.
//
// Thread rule: the caller's room alone; the threads it starts touch only
// their share of it and are joined before it returns.
void ut_fault_in_parallel(void* data, std::size_t bytes);

// Room for `n` entries, advised before anything is written into it (the
// entries there are moved over after).
template <class T>
void ut_reserve_on_huge_pages(std::vector<T>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  std::vector<T> bigger;
  bigger.reserve(n);
  ut_advise_huge_pages(bigger.data(), bigger.capacity() * sizeof(T));
  for (T& entry : v) bigger.push_back(std::move(entry));
  v.swap(bigger);
}
