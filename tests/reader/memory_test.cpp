// A header count is no promise: a short file with huge counts fails at its
// end, having asked for no memory in proportion to the counts. The binary
// replaces operator new to see every request, so it stands alone.
#include <atomic>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "mxdbuild/mxd_drawing.h"
#include "reader/wmx_input_buffer.h"
#include "reader_checks.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> bytes_requested{0};
std::atomic<std::size_t> largest_request{0};
std::atomic<std::size_t> refuse_from{0};  // non-zero: requests of this size or more throw

void note(std::size_t n) {
  if (!counting.load(std::memory_order_relaxed)) return;
  bytes_requested += n;
  std::size_t seen = largest_request.load();
  while (n > seen && !largest_request.compare_exchange_weak(seen, n)) {
  }
}

}  // namespace

void* operator new(std::size_t n) {
  note(n);
  const std::size_t limit = refuse_from.load();
  if (limit != 0 && n >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(ShortFileWithHugeCounts, FailsWithTheOneMessageAndLittleMemory) {
  struct Case {
    const char* name;
    MxdDrawing drawing;
    std::size_t word_at = 0;  // non-zero: a word written over the built file
    int word = 0;
  };
  const Case cases[] = {
      {"FiguresTopBit", MxdDrawing().line({}, {}, {}).num_figures(0x80000000u)},
      {"FiguresAllOnes", MxdDrawing().line({}, {}, {}).num_figures(0xFFFFFFFFu)},
      {"HolePositions", MxdDrawing().hole_position({}).num_holes(0x80000000u)},
      {"HolesInOneRecord", MxdDrawing().hole({}, 0x7FFF, 1.0, 0).hole_position({}).num_holes(0x7FFFFFFFu)},
      {"Strings", MxdDrawing().text_string("S").num_strings(0x7FFF)},
      {"Fonts", MxdDrawing().font("F").num_fonts(0x7FFF)},
      {"Groups", MxdDrawing().group("G").num_groups(0x7FFF)},
      {"GroupElements", MxdDrawing().group("G", 0), mxd::figures_offset + 18, 0x7FFF},
      {"LongStringField", MxdDrawing().text_string_raw(0x7FFF, std::string("S\0", 2))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MxdBytes bytes = c.drawing.build();
    if (c.word_at != 0) bytes.set_word(c.word_at, c.word);
    wmxtest::TempFile on_disk(bytes.bytes());
    wmxFile file(wmx_velder_record_makers());
    wmxtest::RecordingOutput error("error");
    error.clear();
    file.set_error(&error);
    int ok = -1;

    bytes_requested = 0;
    largest_request = 0;
    counting = true;
    file.read(on_disk.path().c_str(), ok);
    counting = false;

    EXPECT_EQ(ok, 0);
    EXPECT_THAT(error.messages(), ::testing::ElementsAre(wmxtest::unsupported_data));
    // A fixed stream buffer and a few records' worth; nothing scales with a count.
    EXPECT_LT(largest_request.load(), std::size_t{2} << 20);
    EXPECT_LT(bytes_requested.load(), std::size_t{4} << 20);
  }
}

// The buffer owns the descriptor from its first line: when its chunk cannot
// be allocated, the descriptor is closed on the way out.
TEST(InputBuffer, ClosesItsDescriptorWhenItsChunkCannotBeAllocated) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  refuse_from = wmxInputBuffer::default_chunk_bytes;
  EXPECT_THROW(wmxInputBuffer buffer(fds[0]), std::bad_alloc);
  refuse_from = 0;
  errno = 0;
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
  EXPECT_EQ(errno, EBADF) << "the descriptor is still open";
}

}  // namespace
