#include "support/ut_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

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
// occupy memory.
constexpr std::size_t region_bytes = 64 * 1024 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct Slab {
  Slab* prev;  // in its class's list of slabs with released blocks
  Slab* next;  // there, or in the list of returned slabs
  FreeBlock* released;
  char* fresh;  // the next block never handed out
  char* end;
  std::size_t block_bytes;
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

struct Pool {
  SizeClass classes[num_classes + num_packed_classes];
  Slab* returned;  // empty, pages given back
  char* region_next;
  char* region_end;
  std::size_t num_live_blocks;
  std::size_t num_slabs_in_use;
  std::size_t num_slabs_returned;
};

// Constant-initialised, so it works before and after any static constructor.
Pool pool;

#if defined(WMX_CHECK_THREADS)
// Constant-initialised as the pool is; taken by the first call.
std::atomic<std::thread::id> owner{std::thread::id()};

// Before the lists are touched: a stray call would corrupt them for a later
// one to find far from the fault.
void check_thread(const char* operation) {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id expected = owner.load(std::memory_order_relaxed);
  if (expected == self) return;
  if (expected == std::thread::id() && owner.compare_exchange_strong(expected, self, std::memory_order_relaxed)) return;
  std::fprintf(stderr, "%s: called on another thread than the one that owns the pool\n", operation);
  std::abort();
}
#else
void check_thread(const char*) {}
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

char* new_slab_memory() {
  if (pool.region_next == pool.region_end) {
    // One slab more than the region, so that it can start on a slab boundary.
    void* p = ::mmap(nullptr, region_bytes + slab_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // A large drawing fills regions at hundreds of megabytes a second.
    ut_advise_huge_pages(p, region_bytes + slab_bytes);
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(p) + slab_bytes - 1) & ~(std::uintptr_t{slab_bytes} - 1);
    pool.region_next = reinterpret_cast<char*>(start);
    pool.region_end = pool.region_next + region_bytes;
  }
  char* slab = pool.region_next;
  pool.region_next += slab_bytes;
  return slab;
}

Slab* take_slab(std::size_t size_class) {
  char* memory;
  if (Slab* reused = pool.returned) {
    pool.returned = reused->next;
    --pool.num_slabs_returned;
    memory = reinterpret_cast<char*>(reused);
  } else {
    memory = new_slab_memory();
  }
  Slab* s = reinterpret_cast<Slab*>(memory);
  s->prev = s->next = nullptr;
  s->released = nullptr;
  s->block_bytes = size_class < num_classes ? (size_class + 1) * granule_bytes
                                            : (size_class - num_classes) * granule_bytes + granule_bytes / 2;
  s->fresh = memory + header_bytes;
  s->end = memory + header_bytes + (slab_bytes - header_bytes) / s->block_bytes * s->block_bytes;
  s->num_live = 0;
  s->size_class = static_cast<std::uint32_t>(size_class);
  s->in_partial_list = false;
  ++pool.num_slabs_in_use;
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
void return_slab(Slab* s) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  char* first_page = reinterpret_cast<char*>(s) + (header_bytes + page - 1) / page * page;
  const std::size_t length = reinterpret_cast<char*>(s) + slab_bytes - first_page;
  if (first_page < reinterpret_cast<char*>(s) + slab_bytes) ::madvise(first_page, length, MADV_DONTNEED);
  s->next = pool.returned;
  pool.returned = s;
  --pool.num_slabs_in_use;
  ++pool.num_slabs_returned;
}

void* cut_block(Slab* s) {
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
  ++pool.num_live_blocks;
  VALGRIND_MALLOCLIKE_BLOCK(block, s->block_bytes, 0, 0);
  return block;
}

void* allocate_slow(SizeClass& c, std::size_t size_class) {
  // The current slab is full: it joins the partial list when a block of it
  // is released.
  Slab* s = c.partial;
  if (s != nullptr)
    unlink_partial(c, s);
  else
    s = take_slab(size_class);
  c.current = s;
  return cut_block(s);
}

void* allocate_in(std::size_t size_class) {
  SizeClass& c = pool.classes[size_class];
  if (c.current != nullptr)
    if (void* block = cut_block(c.current)) return block;
  return allocate_slow(c, size_class);
}

}  // namespace

void* ut_pool_allocate(std::size_t bytes) {
  check_thread("ut_pool_allocate");
  if (bytes == 0) bytes = 1;
  if (bytes > ut_pool_max_bytes || !pooling()) return ::operator new(bytes);
  return allocate_in((bytes - 1) / granule_bytes);
}

void* ut_pool_allocate_packed(std::size_t bytes) {
  check_thread("ut_pool_allocate_packed");
  if (bytes == 0) bytes = 1;
  if (bytes > ut_pool_max_bytes || !pooling()) return ::operator new(bytes);
  const std::size_t eighths = (bytes + granule_bytes / 2 - 1) / (granule_bytes / 2);
  if (eighths % 2 == 0) return allocate_in(eighths / 2 - 1);  // a multiple of 16 fits a class of its own
  return allocate_in(num_classes + eighths / 2);
}

void ut_pool_release(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;  // touches nothing, so any thread may
  check_thread("ut_pool_release");
  if (bytes == 0) bytes = 1;
  if (bytes > ut_pool_max_bytes || !pooling()) {
    ::operator delete(block);
    return;
  }
  Slab* s = slab_of(block);
  SizeClass& c = pool.classes[s->size_class];
  const bool was_full = s->released == nullptr && s->fresh >= s->end;
  VALGRIND_FREELIKE_BLOCK(block, 0);
  FreeBlock* b = static_cast<FreeBlock*>(block);
  VALGRIND_MAKE_MEM_UNDEFINED(b, sizeof *b);
  b->next = s->released;
  VALGRIND_MAKE_MEM_NOACCESS(b, sizeof *b);
  s->released = b;
  --s->num_live;
  --pool.num_live_blocks;
  if (s == c.current) return;
  if (s->num_live == 0) {
    if (s->in_partial_list) unlink_partial(c, s);
    return_slab(s);
  } else if (was_full) {
    s->next = c.partial;
    s->prev = nullptr;
    if (c.partial != nullptr) c.partial->prev = s;
    c.partial = s;
    s->in_partial_list = true;
  }
}

utPoolStatistics ut_pool_statistics() {
  check_thread("ut_pool_statistics");
  return {pool.num_live_blocks, pool.num_slabs_in_use, pool.num_slabs_returned, pooling()};
}
