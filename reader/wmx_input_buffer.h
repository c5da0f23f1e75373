// The bounded cursor every field of a file is read through: bytes in memory
// with a position and a count of what is left, so that a field read is a
// bounds check. Over a file the memory is one chunk, which `refill` replaces
// with the file's next bytes once the reads have used it up. Every field
// read of the reader is one of its operations, the record readers' among
// them: it alone turns the file's bytes into numbers (through its byte-order
// converter), and it raises the read errors of the fields.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <iosfwd>
#include <vector>

#include "host/gi.h"
#include "host/ut_string.h"
#include "reader/wmx_byte_order.h"

class wmxReadObserver;

class wmxInputBuffer {
 public:
  static constexpr std::size_t default_chunk_bytes = std::size_t{1} << 20;

  // Over bytes already in memory; they must outlive the buffer. A record
  // part is read through one of these, so it costs no more than its members.
  wmxInputBuffer(const char* bytes, std::size_t num_bytes)
      : p_(reinterpret_cast<const unsigned char*>(bytes)),
        left_(num_bytes),
        end_offset_(num_bytes),
        size_(num_bytes),
        memory_(p_) {}
  // Over an open file descriptor, which the buffer owns from here on and
  // closes on every way out, a chunk that cannot be allocated included.
  explicit wmxInputBuffer(int fd, std::size_t chunk_bytes = default_chunk_bytes);
  // Over another stream's buffer (null: no bytes at all), from where it
  // stands. Whoever owns that stream may go on reading it, so the cursor
  // takes no byte before a field asks for it.
  explicit wmxInputBuffer(std::streambuf* source);
  wmxInputBuffer(const wmxInputBuffer&) = delete;
  wmxInputBuffer& operator=(const wmxInputBuffer&) = delete;

  // Field reads. Each raises wmxReadError when the cursor has failed; a read
  // that runs short leaves it failed for the next. A field the chunk holds
  // whole is taken inline; every other case, failures among them, goes
  // through the out-of-line path.
  char read_char() { return holds(1) ? static_cast<char>(*next(1)) : read_char_slow(); }
  int read_byte() { return holds(1) ? static_cast<signed char>(*next(1)) : read_byte_slow(); }
  int read_word() { return holds(2) ? order_.int16(next(2)) : read_word_slow(); }
  int read_int() { return holds(4) ? order_.int32(next(4)) : read_int_slow(); }
  unsigned int read_dword() { return holds(4) ? static_cast<unsigned int>(order_.int32(next(4))) : read_dword_slow(); }
  double read_float() { return holds(4) ? order_.real32(next(4)) : read_float_slow(); }
  double read_double() { return holds(8) ? order_.real64(next(8)) : read_double_slow(); }
  giPoint2 read_point2() {
    double x = read_double();
    double y = read_double();
    return giPoint2(x, y);
  }
  giPoint3 read_point3() {
    double x = read_double();
    double y = read_double();
    double z = read_double();
    return giPoint3(x, y, z);
  }
  void read_char_buffer(int len, std::vector<unsigned char>& buffer);
  // `len` bytes into `bytes`, read as read_char_buffer reads them.
  void read_char_buffer(int len, unsigned char* bytes);
  utString read_string(int len);
  void skip(int n) {
    if (n >= 0 && holds(static_cast<std::size_t>(n)))
      next(static_cast<std::size_t>(n));
    else
      skip_slow(n);
  }

  // `read(part)` for a part of the file whose reads take exactly `n` bytes
  // (a record header or body). When the chunk holds them all, `part` is a
  // cursor over just those bytes, which the compiler can see cannot run out:
  // the part costs one bounds check instead of one a field. Otherwise `part`
  // is this cursor, and every field refills, comes up short and raises as
  // it always does.
  template <class Read>
  void read_part(std::size_t n, Read read) {
    if (!holds(n)) {
      read(*this);
      return;
    }
    wmxInputBuffer part(reinterpret_cast<const char*>(p_), n);
    part.end_offset_ = offset() + n;  // places the part's errors in the file
    part.observer_ = observer_;
    next(n);
    read(part);
    assert(part.left_ == 0 && "a part is read to its end");
  }

  // Bytes in memory, or a regular file read from its first byte: any part of
  // it can be read at any time, by any thread, through read_at.
  bool random_access() const { return memory_ != nullptr || file_from_start_; }
  // Up to `n` bytes from `offset` in the input into `bytes`, as many as
  // there are; the cursor stays where it is. Thread rule: any thread may
  // call it at any time while the cursor lives, also while another thread
  // reads fields (it changes nothing in the cursor).
  std::size_t read_at(std::uint64_t offset, unsigned char* bytes, std::size_t n) const;
  // Moves a random-access cursor to `offset` (not past the end of the input);
  // reading goes on from there as if every byte before it had been read.
  void seek(std::uint64_t offset);

  // A read error for the field that began `consumed` bytes before the
  // cursor's position.
  [[noreturn]] void raise(std::size_t consumed, const char* message) const;

  // Failed once a read has run short; a caller whose stream says otherwise
  // sets it before reading (the stream keeps the state between reads).
  bool failed() const { return failed_; }
  void set_failed(bool failed) { failed_ = failed; }
  // Told of short reads and raised errors; null (the default) for none.
  wmxReadObserver* observer() const { return observer_; }
  void set_observer(wmxReadObserver* observer) { observer_ = observer; }

  // The next `n` bytes when the chunk holds them, consumed (`take`) or left
  // where they are (`peek`); null otherwise.
  const unsigned char* take(std::size_t n) { return left_ >= n ? next(n) : nullptr; }
  const unsigned char* peek(std::size_t n) const { return left_ >= n ? p_ : nullptr; }

  // How many bytes have been consumed: the offset in the file of the next one.
  std::uint64_t offset() const { return end_offset_ - left_; }

  // How many bytes are left to read, as far as is known when the buffer is
  // made: what is in memory, or the size of a regular file. 0 for a file of
  // unknown size (a pipe, another stream). A bound for sizing tables, not a
  // promise: the reads still end where the bytes do.
  std::uint64_t bytes_left() const { return size_ > offset() ? size_ - offset() : 0; }
  // Room to reserve for `num_entries` entries of `entry_bytes` each that a
  // count in the file announces: only as many as the bytes left can hold.
  std::size_t room_for(std::uint64_t num_entries, std::size_t entry_bytes) const;

  // Replaces a used-up chunk with the next bytes of the file (a chunk with
  // bytes left stays as it is); from another stream, no more than `wanted`.
  // False at the end of the file, on a read error, and over bytes in memory
  // once they are used up.
  bool refill(std::size_t wanted = static_cast<std::size_t>(-1));

 private:
  // True when the cursor has not failed and its chunk holds the next `n` bytes.
  bool holds(std::size_t n) const { return !failed_ && left_ >= n; }
  // The next `n` bytes, which the chunk holds, consumed.
  const unsigned char* next(std::size_t n) {
    const unsigned char* p = p_;
    p_ += n;
    left_ -= n;
    return p;
  }
  template <std::size_t N, class Decode>
  auto field_slow(const char* dead_message, Decode decode);
  template <class Read>
  auto retold(const char* message, Read read);
  char read_char_slow();
  int read_byte_slow();
  int read_word_slow();
  int read_int_slow();
  unsigned int read_dword_slow();
  double read_float_slow();
  double read_double_slow();
  void skip_slow(int n);
  const unsigned char* field_bytes_slow(unsigned char* scratch, std::size_t n);

  struct Descriptor {
    int fd = -1;
    ~Descriptor() {
      if (fd >= 0) close(fd);
    }
    static void close(int fd);
  };

  // The chunk's unread bytes; a count rather than an end, so that the
  // compiler can follow a part's checks down to nothing.
  const unsigned char* p_ = nullptr;
  std::size_t left_ = 0;
  bool failed_ = false;
  wmxByteOrder order_;
  wmxReadObserver* observer_ = nullptr;
  std::uint64_t end_offset_ = 0;  // in the file, of the byte after the chunk
  std::uint64_t size_ = 0;        // of the input, when known
  // Where refills come from. The descriptor comes before the chunk: it is
  // closed when allocating the chunk throws.
  Descriptor file_;
  std::streambuf* source_ = nullptr;
  std::size_t chunk_bytes_ = 0;
  std::unique_ptr<char[]> chunk_;
  const unsigned char* memory_ = nullptr;  // the bytes, when they are all in memory
  bool file_from_start_ = false;           // a regular file, read from its first byte
};
