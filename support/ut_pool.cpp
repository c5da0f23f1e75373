#include "support/ut_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "support/sanitizers.h"
#include "support/ut_huge_pages.h"

#if defined(WMX_CHECK_THREADS)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#endif

// Under Valgrind the blocks are announced as allocations of their own, so
// that Memcheck sees each object's misuse and leaks; natively the
// announcements are a few instructions that do nothing.
#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#endif
#endif
#if !defined(VALGRIND_MALLOCLIKE_BLOCK)
#define VALGRIND_MALLOCLIKE_BLOCK(addr, size, redzone, zeroed) ((void)0)
#define VALGRIND_FREELIKE_BLOCK(addr, redzone) ((void)0)
#define VALGRIND_MAKE_MEM_DEFINED(addr, size) ((void)0)
#define VALGRIND_MAKE_MEM_NOACCESS(addr, size) ((void)0)
#define VALGRIND_MAKE_MEM_UNDEFINED(addr, size) ((void)0)
#endif

namespace {

constexpr std::size_t slab_bytes = 64 * 1024;
constexpr std::size_t granule_bytes = 16;
constexpr std::size_t num_classes = ut_pool_max_bytes / granule_bytes;
// Then the packed classes, 8 bytes short of each of those (8, 24, ... 504),
// for objects aligned to 8 at most.
constexpr std::size_t num_packed_classes = ut_pool_max_bytes / granule_bytes;
// Slabs are carved from regions reserved in one piece; only the slabs in use
// occupy memory. An arena's are smaller: a decoding thread fills a few.
constexpr std::size_t pool_region_bytes = 64 * 1024 * 1024;
constexpr std::size_t arena_region_bytes = 8 * 1024 * 1024;
constexpr std::size_t huge_page_bytes = 2 * 1024 * 1024;  // as x86-64 has them; a slab boundary too

struct FreeBlock {
  FreeBlock* next;
};

struct Slab {
  Slab* prev;  // in its class's list of slabs with released blocks
  Slab* next;  // there, or in the list of returned slabs
  FreeBlock* released;
  char* fresh;  // the next block never handed out
  char* end;
  utPoolHeap* heap;  // the pool or arena it was cut for
  std::uint32_t block_bytes;
  std::uint32_t num_live;
  std::uint32_t size_class;
  bool in_partial_list;
};
// Blocks start after the header, on a 64-byte line.
constexpr std::size_t header_bytes = (sizeof(Slab) + 63) / 64 * 64;
static_assert(header_bytes % granule_bytes == 0, "blocks stay aligned");

struct SizeClass {
  Slab* current;  // where blocks are cut
  Slab* partial;  // others with released blocks
};

}  // namespace

// The process's pool, or an arena.
struct utPoolHeap {
  SizeClass classes[num_classes + num_packed_classes];
  Slab* returned;  // empty, pages given back
  char* region_next;
  char* region_end;
  std::size_t num_live_blocks;
  std::size_t num_slabs_in_use;
  std::size_t num_slabs_returned;
  // An arena's: the regions it reserved, unmapped with it. The process's
  // pool keeps its regions for as long as the process runs.
  std::vector<void*>* regions;
#if defined(WMX_CHECK_THREADS)
  // Taken by the first call; an arena's is let go when its scope ends.
  std::atomic<std::thread::id> owner;
#endif
};

namespace {

// Constant-initialised, so it works before and after any static constructor.
utPoolHeap pool;

// The arena the calling thread allocates from, when one is in scope. Read
// on every allocation, from a library the programs load at start: the
// initial-exec model makes it one load.
thread_local utPoolHeap* arena_in_scope __attribute__((tls_model("initial-exec"))) = nullptr;

utPoolHeap& heap_of_this_thread() { return arena_in_scope != nullptr ? *arena_in_scope : pool; }

#if defined(WMX_CHECK_THREADS)
// Before the lists are touched: a stray call would corrupt them for a later
// one to find far from the fault.
void check_thread(utPoolHeap& heap, const char* operation) {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id expected = heap.owner.load(std::memory_order_relaxed);
  if (expected == self) return;
  if (expected == std::thread::id() && heap.owner.compare_exchange_strong(expected, self, std::memory_order_relaxed))
    return;
  std::fprintf(stderr, "%s: called on another thread than the one that owns the %s\n", operation,
               heap.regions != nullptr ? "arena" : "pool");
  std::abort();
}
#else
void check_thread(utPoolHeap&, const char*) {}
#endif

bool pooling() {
#if defined(WMX_ADDRESS_SANITIZER)
  return false;
#else
  return true;
#endif
}

Slab* slab_of(void* block) {
  return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t{slab_bytes} - 1));
}

char* new_slab_memory(utPoolHeap& heap) {
  if (heap.region_next == heap.region_end) {
    const std::size_t region_bytes = heap.regions != nullptr ? arena_region_bytes : pool_region_bytes;
    if (heap.regions != nullptr) heap.regions->reserve(heap.regions->size() + 1);  // before the mapping it records
    // Mapped with room to start on a huge page, so that all of it can be on
    // huge pages; the room on either side goes back at once.
    const std::size_t mapped = region_bytes + huge_page_bytes;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = (at + huge_page_bytes - 1) & ~(std::uintptr_t{huge_page_bytes} - 1);
    if (start > at) ::munmap(p, start - at);
    if (start + region_bytes < at + mapped)
      ::munmap(reinterpret_cast<void*>(start + region_bytes), at + mapped - (start + region_bytes));
    if (heap.regions != nullptr) heap.regions->push_back(reinterpret_cast<void*>(start));
    // A large drawing fills regions at hundreds of megabytes a second.
    ut_advise_huge_pages(reinterpret_cast<void*>(start), region_bytes);
    heap.region_next = reinterpret_cast<char*>(start);
    heap.region_end = heap.region_next + region_bytes;
  }
  char* slab = heap.region_next;
  heap.region_next += slab_bytes;
  return slab;
}

Slab* take_slab(utPoolHeap& heap, std::size_t size_class) {
  char* memory;
  if (Slab* reused = heap.returned) {
    heap.returned = reused->next;
    --heap.num_slabs_returned;
    memory = reinterpret_cast<char*>(reused);
  } else {
    memory = new_slab_memory(heap);
  }
  Slab* s = reinterpret_cast<Slab*>(memory);
  s->prev = s->next = nullptr;
  s->released = nullptr;
  s->heap = &heap;
  s->block_bytes = static_cast<std::uint32_t>(size_class < num_classes
                                                  ? (size_class + 1) * granule_bytes
                                                  : (size_class - num_classes) * granule_bytes + granule_bytes / 2);
  s->fresh = memory + header_bytes;
  s->end = memory + header_bytes + (slab_bytes - header_bytes) / s->block_bytes * s->block_bytes;
  s->num_live = 0;
  s->size_class = static_cast<std::uint32_t>(size_class);
  s->in_partial_list = false;
  ++heap.num_slabs_in_use;
  return s;
}

void unlink_partial(SizeClass& c, Slab* s) {
  if (s->prev != nullptr) s->prev->next = s->next;
  else c.partial = s->next;
  if (s->next != nullptr) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
  s->in_partial_list = false;
}

// The pages after the header go back to the system; the header stays to
// keep the slab on the list of returned ones.
void return_slab(utPoolHeap& heap, Slab* s) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  char* first_page = reinterpret_cast<char*>(s) + (header_bytes + page - 1) / page * page;
  const std::size_t length = reinterpret_cast<char*>(s) + slab_bytes - first_page;
  if (first_page < reinterpret_cast<char*>(s) + slab_bytes) ::madvise(first_page, length, MADV_DONTNEED);
  s->next = heap.returned;
  heap.returned = s;
  --heap.num_slabs_in_use;
  ++heap.num_slabs_returned;
}

void* cut_block(utPoolHeap& heap, Slab* s) {
  void* block;
  if (FreeBlock* b = s->released) {
    VALGRIND_MAKE_MEM_DEFINED(b, sizeof *b);
    s->released = b->next;
    block = b;
  } else if (s->fresh < s->end) {
    block = s->fresh;
    s->fresh += s->block_bytes;
  } else {
    return nullptr;
  }
  ++s->num_live;
  ++heap.num_live_blocks;
  VALGRIND_MALLOCLIKE_BLOCK(block, s->block_bytes, 0, 0);
  return block;
}

void* allocate_slow(utPoolHeap& heap, SizeClass& c, std::size_t size_class) {
  // The current slab is full: it joins the partial list when a block of it
  // is released.
  Slab* s = c.partial;
  if (s != nullptr)
    unlink_partial(c, s);
  else
    s = take_slab(heap, size_class);
  c.current = s;
  return cut_block(heap, s);
}

void* allocate_in(utPoolHeap& heap, std::size_t size_class) {
  SizeClass& c = heap.classes[size_class];
  if (c.current != nullptr)
    if (void* block = cut_block(heap, c.current)) return block;
  return allocate_slow(heap, c, size_class);
}

utPoolStatistics statistics_of(const utPoolHeap& heap) {
  return {heap.num_live_blocks, heap.num_slabs_in_use, heap.num_slabs_returned, pooling()};
}

}  // namespace

void* ut_pool_allocate(std::size_t bytes) {
  utPoolHeap& heap = heap_of_this_thread();
  check_thread(heap, "ut_pool_allocate");
  if (bytes == 0) bytes = 1;
  if (bytes > ut_pool_max_bytes || !pooling()) return ::operator new(bytes);
  return allocate_in(heap, (bytes - 1) / granule_bytes);
}

void* ut_pool_allocate_packed(std::size_t bytes) {
  utPoolHeap& heap = heap_of_this_thread();
  check_thread(heap, "ut_pool_allocate_packed");
  if (bytes == 0) bytes = 1;
  if (bytes > ut_pool_max_bytes || !pooling()) return ::operator new(bytes);
  const std::size_t eighths = (bytes + granule_bytes / 2 - 1) / (granule_bytes / 2);
  if (eighths % 2 == 0) return allocate_in(heap, eighths / 2 - 1);  // a multiple of 16 fits a class of its own
  return allocate_in(heap, num_classes + eighths / 2);
}

void ut_pool_release(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;  // touches nothing, so any thread may
  if (bytes == 0) bytes = 1;
  if (bytes > ut_pool_max_bytes || !pooling()) {
    // The block's own allocation, whichever pool or arena: checked against
    // the one this thread allocates from.
    check_thread(heap_of_this_thread(), "ut_pool_release");
    ::operator delete(block);
    return;
  }
  Slab* s = slab_of(block);
  utPoolHeap& heap = *s->heap;
  check_thread(heap, "ut_pool_release");
  SizeClass& c = heap.classes[s->size_class];
  const bool was_full = s->released == nullptr && s->fresh >= s->end;
  VALGRIND_FREELIKE_BLOCK(block, 0);
  FreeBlock* b = static_cast<FreeBlock*>(block);
  VALGRIND_MAKE_MEM_UNDEFINED(b, sizeof *b);
  b->next = s->released;
  VALGRIND_MAKE_MEM_NOACCESS(b, sizeof *b);
  s->released = b;
  --s->num_live;
  --heap.num_live_blocks;
  if (s == c.current) return;
  if (s->num_live == 0) {
    if (s->in_partial_list) unlink_partial(c, s);
    return_slab(heap, s);
  } else if (was_full) {
    s->next = c.partial;
    s->prev = nullptr;
    if (c.partial != nullptr) c.partial->prev = s;
    c.partial = s;
    s->in_partial_list = true;
  }
}

utPoolStatistics ut_pool_statistics() {
  utPoolHeap& heap = heap_of_this_thread();
  check_thread(heap, "ut_pool_statistics");
  return statistics_of(heap);
}

utPoolArena::utPoolArena() : heap_(new utPoolHeap{}) { heap_->regions = new std::vector<void*>; }

utPoolArena::~utPoolArena() {
  check_thread(*heap_, "~utPoolArena");
  if (heap_->num_live_blocks != 0) {
#if defined(WMX_CHECK_THREADS)
    std::fprintf(stderr, "~utPoolArena: %zu blocks are still in use\n", heap_->num_live_blocks);
    std::abort();
#endif
    return;  // kept, so that the late releases still find their slabs
  }
  for (void* region : *heap_->regions) ::munmap(region, arena_region_bytes);
  delete heap_->regions;
  delete heap_;
}

utPoolStatistics utPoolArena::statistics() const {
  check_thread(*heap_, "utPoolArena::statistics");
  return statistics_of(*heap_);
}

utPoolArenaScope::utPoolArenaScope(utPoolArena& arena) : before_(arena_in_scope) {
  check_thread(*arena.heap_, "utPoolArenaScope");
  arena_in_scope = arena.heap_;
}

utPoolArenaScope::~utPoolArenaScope() {
#if defined(WMX_CHECK_THREADS)
  arena_in_scope->owner.store(std::thread::id(), std::memory_order_relaxed);  // the next thread may take it
#endif
  arena_in_scope = before_;
}
