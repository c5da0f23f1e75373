// The pool behind the per-item objects: blocks of each size apart and
// aligned, reused once released, and slabs given back when all their blocks
// are released, as translators are in the order they were made; a call from
// a thread other than the pool's is stopped where the check is built in; an
// arena serves a thread that makes objects for another.
#include "support/ut_pool.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "support/threads.h"
#include "support/ut_huge_pages.h"

namespace {

// Shaped as the kernel's curves: a virtual destructor, so that delete frees
// the block of the derived class, and the 64 bytes of a line.
struct Curve : utPooled {
  virtual ~Curve() = default;
};
struct Line final : Curve {
  explicit Line(double x) : start{x, 0, 0}, end{0, x, 0} {}
  double start[3], end[3], spare = 0;
};
static_assert(sizeof(Line) == 64, "a line's size");

// Blocks of every size up to beyond the largest class, three of each, from
// `allocate`: aligned to `alignment`, apart, and keeping their bytes.
void expect_blocks_apart_aligned_and_kept(void* (*allocate)(std::size_t), std::uintptr_t alignment) {
  std::vector<std::pair<unsigned char*, std::size_t>> blocks;
  for (std::size_t bytes = 1; bytes <= ut_pool_max_bytes + 64; bytes += 7)
    for (int i = 0; i < 3; ++i) {
      auto* p = static_cast<unsigned char*>(allocate(bytes));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << bytes;
      std::memset(p, static_cast<int>(bytes & 0xFF), bytes);
      blocks.emplace_back(p, bytes);
    }
  std::vector<std::pair<unsigned char*, std::size_t>> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 1; i < sorted.size(); ++i)
    EXPECT_LE(sorted[i - 1].first + sorted[i - 1].second, sorted[i].first) << "blocks overlap";
  for (const auto& [p, bytes] : blocks) {
    EXPECT_TRUE(std::all_of(p, p + bytes, [&](unsigned char b) { return b == (bytes & 0xFF); })) << bytes;
    ut_pool_release(p, bytes);
  }
}

TEST(Pool, BlocksOfEverySizeAreApartAlignedAndKeepTheirBytes) {
  expect_blocks_apart_aligned_and_kept(ut_pool_allocate, 16);
  ut_pool_release(nullptr, 8);
}

TEST(Pool, ObjectsFreedInTheOrderMadeGiveTheirSlabsBack) {
  const utPoolStatistics before = ut_pool_statistics();
  if (!before.pooling) GTEST_SKIP() << "every block is its own allocation in this build";
  // More lines than a few slabs hold, released oldest first as the host
  // releases translators.
  std::vector<Curve*> lines;
  for (int i = 0; i < 20000; ++i) lines.push_back(new Line(i));
  const utPoolStatistics full = ut_pool_statistics();
  EXPECT_EQ(full.num_live_blocks, before.num_live_blocks + lines.size());
  EXPECT_GE(full.num_slabs_in_use, before.num_slabs_in_use + 15);  // 64-byte blocks, 64 KiB slabs
  for (std::size_t i = 0; i < lines.size() / 2; ++i) {
    EXPECT_EQ(static_cast<Line*>(lines[i])->start[0], static_cast<double>(i));
    delete lines[i];
  }
  const utPoolStatistics half = ut_pool_statistics();
  EXPECT_LE(half.num_slabs_in_use, full.num_slabs_in_use - 7);
  EXPECT_GE(half.num_slabs_returned, full.num_slabs_returned + 7);
  for (std::size_t i = lines.size() / 2; i < lines.size(); ++i) delete lines[i];
  EXPECT_EQ(ut_pool_statistics().num_live_blocks, before.num_live_blocks);

  // Returned slabs serve the next objects, of any size, before new ones are cut.
  const utPoolStatistics freed = ut_pool_statistics();
  std::vector<void*> again;
  for (int i = 0; i < 2000; ++i) again.push_back(ut_pool_allocate(200));
  const utPoolStatistics reused = ut_pool_statistics();
  EXPECT_LT(reused.num_slabs_returned, freed.num_slabs_returned);
  EXPECT_EQ(reused.num_slabs_in_use + reused.num_slabs_returned, freed.num_slabs_in_use + freed.num_slabs_returned);
  for (void* p : again) ut_pool_release(p, 200);
}

TEST(Pool, AReleasedBlockServesTheNextOfItsSize) {
  if (!ut_pool_statistics().pooling) GTEST_SKIP() << "every block is its own allocation in this build";
  void* a = ut_pool_allocate(48);
  ut_pool_release(a, 48);
  void* b = ut_pool_allocate(40);  // the same class of 48 bytes
  EXPECT_EQ(a, b);
  ut_pool_release(b, 40);
}

// Objects aligned to 8 at most take blocks of their size rounded up to 8:
// apart, aligned, keeping their bytes, and cut one after another at exactly
// that distance; sizes that are multiples of 16 share the ordinary classes.
TEST(PackedPool, BlocksAreTheirSizeToEightBytesApartAndAligned) {
  expect_blocks_apart_aligned_and_kept(ut_pool_allocate_packed, 8);

  if (!ut_pool_statistics().pooling) return;
  struct Case {
    std::size_t bytes;
    std::ptrdiff_t apart;
  };
  for (const Case& c : {Case{1, 8}, Case{20, 24}, Case{40, 40}, Case{41, 48}, Case{56, 56}, Case{504, 504}}) {
    SCOPED_TRACE(c.bytes);
    auto* first = static_cast<unsigned char*>(ut_pool_allocate_packed(c.bytes));
    auto* second = static_cast<unsigned char*>(ut_pool_allocate_packed(c.bytes));
    EXPECT_EQ(std::abs(second - first), c.apart);  // released blocks come back last in, first out
    ut_pool_release(second, c.bytes);
    ut_pool_release(first, c.bytes);
  }
  void* ordinary = ut_pool_allocate(48);
  ut_pool_release(ordinary, 48);
  void* packed = ut_pool_allocate_packed(48);
  EXPECT_EQ(packed, ordinary) << "a multiple of 16 takes the ordinary class";
  ut_pool_release(packed, 48);
}

// The pool is unlocked: another thread that allocates or releases is
// stopped before it touches the lists.
TEST(PoolDeathTest, AnotherThreadThatAllocatesOrReleasesIsStopped) {
#if !defined(WMX_CHECK_THREADS)
  GTEST_SKIP() << "the thread check is built into the sanitizer builds";
#endif
  EXPECT_DEATH(
      {
        ut_pool_release(ut_pool_allocate(16), 16);  // this thread's pool, whatever ran before
        std::thread([] { ut_pool_allocate(16); }).join();
      },
      "ut_pool_allocate: called on another thread than the one that owns the pool");
  EXPECT_DEATH(
      {
        void* block = ut_pool_allocate_packed(24);
        std::thread([block] { ut_pool_release(block, 24); }).join();
      },
      "ut_pool_release: called on another thread than the one that owns the pool");
}

// What a thread makes under an arena's scope comes from the arena, not the
// pool, whatever the size; the thread that takes the objects over once the
// scope has ended (after a join) releases them into the arena they came from.
TEST(PoolArena, ObjectsMadeOnAnotherThreadComeFromItsArenaAndGoBackThere) {
  const utPoolStatistics pool_before = ut_pool_statistics();
  utPoolArena arena;
  std::vector<Curve*> lines;
  void* big = nullptr;
  support::start_thread([&] {
    const utPoolArenaScope scope(arena);
    for (int i = 0; i < 3000; ++i) lines.push_back(new Line(i));
    big = ut_pool_allocate(ut_pool_max_bytes + 1);
    void* transient = ut_pool_allocate_packed(40);  // made and released on the thread
    ut_pool_release(transient, 40);
  }).join();
  const utPoolStatistics pool_after = ut_pool_statistics();
  EXPECT_EQ(pool_after.num_live_blocks, pool_before.num_live_blocks);
  EXPECT_EQ(pool_after.num_slabs_in_use, pool_before.num_slabs_in_use);
  if (pool_before.pooling) {
    EXPECT_EQ(arena.statistics().num_live_blocks, lines.size());
    EXPECT_GE(arena.statistics().num_slabs_in_use, 2u);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(static_cast<Line*>(lines[i])->start[0], static_cast<double>(i));
    delete lines[i];
  }
  ut_pool_release(big, ut_pool_max_bytes + 1);
  EXPECT_EQ(arena.statistics().num_live_blocks, 0u);
  EXPECT_EQ(ut_pool_statistics().num_live_blocks, pool_before.num_live_blocks);
}

TEST(PoolArena, ScopesNestAndTheInnermostWins) {
  if (!ut_pool_statistics().pooling) GTEST_SKIP() << "every block is its own allocation in this build";
  utPoolArena outer, inner;
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  support::start_thread([&] {
    const utPoolArenaScope in_outer(outer);
    a = ut_pool_allocate(32);
    {
      const utPoolArenaScope in_inner(inner);
      b = ut_pool_allocate(32);
    }
    c = ut_pool_allocate(32);
  }).join();
  EXPECT_EQ(outer.statistics().num_live_blocks, 2u);
  EXPECT_EQ(inner.statistics().num_live_blocks, 1u);
  for (void* p : {a, b, c}) ut_pool_release(p, 32);
  EXPECT_EQ(outer.statistics().num_live_blocks, 0u);
  EXPECT_EQ(inner.statistics().num_live_blocks, 0u);
}

// An arena belongs to the thread that has it in scope: another thread that
// releases into it meanwhile is stopped, and so is the destruction of an
// arena whose blocks are still in use.
TEST(PoolArenaDeathTest, AnotherThreadWhileInScopeAndBlocksLeftAreStopped) {
#if !defined(WMX_CHECK_THREADS)
  GTEST_SKIP() << "the thread check is built into the sanitizer builds";
#endif
  if (!ut_pool_statistics().pooling) GTEST_SKIP() << "every block is its own allocation in this build";
  EXPECT_DEATH(
      {
        utPoolArena arena;
        const utPoolArenaScope scope(arena);
        void* block = ut_pool_allocate(16);
        std::thread([block] { ut_pool_release(block, 16); }).join();
      },
      "ut_pool_release: called on another thread than the one that owns the arena");
  EXPECT_DEATH(
      {
        auto* arena = new utPoolArena;
        support::start_thread([arena] {
          const utPoolArenaScope scope(*arena);
          ut_pool_allocate(16);
        }).join();
        delete arena;
      },
      "~utPoolArena: 1 blocks are still in use");
}

}  // namespace

// Room asked for on huge pages keeps what the array held, in order, whether
// the array is small or big enough for the advice; asking for less is no-op.
TEST(HugePages, ReservingKeepsTheEntriesAndTheirOrder) {
  for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{1} << 20}) {
    SCOPED_TRACE(n);
    std::vector<std::unique_ptr<int>> v;
    for (int i = 0; i < 5; ++i) v.push_back(std::make_unique<int>(i));
    const int* first = v.front().get();
    ut_reserve_on_huge_pages(v, n);
    EXPECT_GE(v.capacity(), std::max<std::size_t>(n, 5));
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v.front().get(), first);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(*v[i], i);
  }
}

// Room faulted in on several threads is in memory, every page of it, and an
// array too small to be worth it is left alone.
TEST(HugePages, FaultingInBringsEveryPageOfTheRoomIntoMemory) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  auto resident_pages = [page](void* data, std::size_t bytes) {
    std::vector<unsigned char> in_memory((bytes + page - 1) / page);
    if (::mincore(data, bytes, in_memory.data()) != 0) return std::size_t{0};
    return static_cast<std::size_t>(std::count_if(in_memory.begin(), in_memory.end(), [](unsigned char b) { return b & 1; }));
  };
  for (std::size_t bytes : {std::size_t{1} << 12, (std::size_t{40} << 20) + 123}) {
    SCOPED_TRACE(bytes);
    const std::size_t mapped = (bytes + page - 1) / page * page;
    void* room = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(room, MAP_FAILED);
    ut_fault_in_parallel(room, bytes);
    const std::size_t pages = mapped / page;
    const bool worth_it = bytes >= (std::size_t{16} << 20) && support::available_processors() > 1;
    EXPECT_EQ(resident_pages(room, mapped), worth_it ? pages : 0u);
    ::munmap(room, mapped);
  }
}
