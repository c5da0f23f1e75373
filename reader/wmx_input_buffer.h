// The input buffer the reader opens files with: large reads from the file,
// and a way for the field reads to take bytes straight out of the buffer
// instead of one virtual stream call per field.
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>

class wmxInputBuffer : public std::streambuf {
 public:
  // Over bytes already in memory; they must outlive the buffer.
  wmxInputBuffer(const char* bytes, std::size_t num_bytes);
  // Over an open file descriptor, which the buffer closes.
  explicit wmxInputBuffer(int fd);
  ~wmxInputBuffer() override;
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

 protected:
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  static constexpr std::size_t kChunkBytes = 1 << 20;
  int fd_ = -1;
  std::unique_ptr<char[]> chunk_;
  long long chunk_start_ = 0;  // file offset of eback()
};
