// The pool behind the objects an import makes by the million (translators,
// kernel curves, annotations, the plug-in's per-record objects, the model's
// points, texts and members). Blocks of one size class are cut from 64 KiB
// slabs with no header per block, so they cost their own size and are made
// and freed in a few instructions; a slab whose blocks are all released
// gives its pages back to the system at once, so objects freed in the order
// they were made (translators as the host processes them) lower the peak as
// they go.
//
// One pool per process, built into libwmxhost.so: a block the plug-in makes
// is released by the host and the other way round.
//
// Thread rule: unlocked, so it belongs to the first thread that calls it
// (the host's calling thread, which reads the drawing and fills the model),
// and every allocation and release happens on that thread. The writers'
// threads only read what was made there; they never make, copy or free a
// pooled object. A thread that makes pooled objects for that thread (the
// reader's decoding threads) makes them from an arena of its own, a pool of
// the same kind that belongs to one thread at a time (utPoolArena below). A
// build with WMX_CHECK_THREADS (the sanitizer builds) aborts a call from any
// other thread before it touches the pool or the arena.
//
// Under AddressSanitizer every block is an allocation of its own, and
// Valgrind is told of each block, so that both still see each object's
// misuse and leaks.
#pragma once

#include <cstddef>
#include <new>

// At least `bytes`, aligned for any object of that size; throws
// std::bad_alloc. Sizes above ut_pool_max_bytes come from operator new.
void* ut_pool_allocate(std::size_t bytes);
// The same for an object whose alignment is 8 at most, in a block of its
// size rounded up to 8 (a 40-byte object takes 40 bytes, not 48).
void* ut_pool_allocate_packed(std::size_t bytes);
// `bytes` is the size given to ut_pool_allocate or ut_pool_allocate_packed;
// null is ignored.
void ut_pool_release(void* block, std::size_t bytes) noexcept;

constexpr std::size_t ut_pool_max_bytes = 512;

// What the pool holds, for tests and benchmarks.
struct utPoolStatistics {
  std::size_t num_live_blocks;    // allocated and not released
  std::size_t num_slabs_in_use;   // holding at least one live block or being cut
  std::size_t num_slabs_returned; // given back to the system, ready for reuse
  bool pooling;                   // false when every block is its own allocation
};
// Of the pool the calling thread allocates from: its arena while one is in
// scope on it, else the process's pool.
utPoolStatistics ut_pool_statistics();

struct utPoolHeap;

// A pool of its own, for objects that one thread makes for another: while a
// utPoolArenaScope of it lives on a thread, every allocation of that thread
// above (and so every pooled object it makes) comes from the arena, and a
// release goes back to the pool or arena its block came from, wherever the
// call is made. An arena is as unlocked as the pool: it belongs to the
// thread that has it in scope, and once the scope ends, to the one thread
// that goes on to release its blocks or destroy it, which must come after the
// scope's end through something that orders the two (a join, a lock). Its
// regions are smaller than the pool's, so that a few arenas beside it stay
// within a limited address space.
class utPoolArena {
 public:
  utPoolArena();
  // Gives the arena's memory back to the system. Every block made from it
  // must have been released first (a checked build aborts otherwise).
  ~utPoolArena();
  utPoolArena(const utPoolArena&) = delete;
  utPoolArena& operator=(const utPoolArena&) = delete;

  utPoolStatistics statistics() const;

 private:
  friend class utPoolArenaScope;
  utPoolHeap* heap_;
};

// The calling thread allocates from `arena` for as long as this lives;
// scopes nest, the innermost winning.
class utPoolArenaScope {
 public:
  explicit utPoolArenaScope(utPoolArena& arena);
  ~utPoolArenaScope();
  utPoolArenaScope(const utPoolArenaScope&) = delete;
  utPoolArenaScope& operator=(const utPoolArenaScope&) = delete;

 private:
  utPoolHeap* before_;
};

// A class whose objects come from the pool: derive from utPooled, or declare
// the same operators. The sized delete frees the block of the object's
// dynamic type when the class has a virtual destructor. utPackedPooled does
// the same with packed blocks, for classes aligned to 8 at most; a class that
// has a utPooled base too picks its operators with using-declarations.
template <void* (*Allocate)(std::size_t)>
class utPooledBy {
 public:
  static void* operator new(std::size_t bytes) { return Allocate(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept { ut_pool_release(block, bytes); }
  // Class-level operators hide the global placement form.
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
};
using utPooled = utPooledBy<ut_pool_allocate>;
using utPackedPooled = utPooledBy<ut_pool_allocate_packed>;
