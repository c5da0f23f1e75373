// The bounded reader every field of a file is read through: bytes in memory
// with a cursor and an end, so that a field read is a bounds check. Over a
// file the memory is one chunk, which `refill` replaces with the file's next
// bytes once the field reads have used it up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>

class wmxInputBuffer : public std::streambuf {
 public:
  static constexpr std::size_t default_chunk_bytes = std::size_t{1} << 20;

  // Over bytes already in memory; they must outlive the buffer.
  wmxInputBuffer(const char* bytes, std::size_t num_bytes);
  // Over an open file descriptor, which the buffer owns from here on and
  // closes on every way out, a chunk that cannot be allocated included.
  explicit wmxInputBuffer(int fd, std::size_t chunk_bytes = default_chunk_bytes);
  ~wmxInputBuffer() override = default;
  wmxInputBuffer(const wmxInputBuffer&) = delete;
  wmxInputBuffer& operator=(const wmxInputBuffer&) = delete;

  // The next `n` bytes when the buffer holds them, consumed; null otherwise
  // (the caller then goes through the stream, which refills or fails).
  const unsigned char* take(std::size_t n) {
    if (static_cast<std::size_t>(egptr() - gptr()) < n) return nullptr;
    const char* p = gptr();
    gbump(static_cast<int>(n));
    return reinterpret_cast<const unsigned char*>(p);
  }

  // How many bytes have been consumed: the offset in the file of the next one.
  std::uint64_t offset() const { return chunk_start_ + static_cast<std::uint64_t>(gptr() - eback()); }

  // How many bytes are left to read, as far as is known when the buffer is
  // made: what is in memory, or the size of a regular file. 0 for a file of
  // unknown size (a pipe). A bound for sizing tables, not a promise: the
  // reads still end where the bytes do.
  std::uint64_t bytes_left() const { return size_ > offset() ? size_ - offset() : 0; }

  // Replaces a used-up chunk with the next bytes of the file (a chunk with
  // bytes left stays as it is). False at the end of the file, on a read
  // error, and over bytes in memory once they are used up.
  bool refill();

 protected:
  int_type underflow() override;

 private:
  struct Descriptor {
    int fd = -1;
    ~Descriptor();
  };
  // Before the chunk: it is closed when allocating the chunk throws.
  Descriptor file_;
  std::size_t chunk_bytes_ = 0;
  std::unique_ptr<char[]> chunk_;
  std::uint64_t chunk_start_ = 0;  // file offset of eback()
  std::uint64_t size_ = 0;         // of the input, when known
};
