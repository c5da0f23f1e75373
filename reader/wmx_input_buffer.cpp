#include "reader/wmx_input_buffer.h"

#include <unistd.h>

#include <cerrno>

wmxInputBuffer::wmxInputBuffer(const char* bytes, std::size_t num_bytes) {
  char* begin = const_cast<char*>(bytes);  // only ever read
  setg(begin, begin, begin + num_bytes);
}

wmxInputBuffer::wmxInputBuffer(int fd) : fd_(fd), chunk_(new char[kChunkBytes]) {
  setg(chunk_.get(), chunk_.get(), chunk_.get());
}

wmxInputBuffer::~wmxInputBuffer() {
  if (fd_ >= 0) ::close(fd_);
}

wmxInputBuffer::int_type wmxInputBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0) return traits_type::eof();
  chunk_start_ += egptr() - eback();
  ssize_t n;
  do {
    n = ::read(fd_, chunk_.get(), kChunkBytes);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    setg(chunk_.get(), chunk_.get(), chunk_.get());
    return traits_type::eof();
  }
  setg(chunk_.get(), chunk_.get(), chunk_.get() + n);
  return traits_type::to_int_type(*gptr());
}

// Only telling the position is needed (and moving within what is buffered).
wmxInputBuffer::pos_type wmxInputBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode) {
  const long long here = chunk_start_ + (gptr() - eback());
  long long target = dir == std::ios_base::beg ? off : dir == std::ios_base::cur ? here + off : -1;
  if (target < chunk_start_ || target > chunk_start_ + (egptr() - eback())) return pos_type(off_type(-1));
  setg(eback(), eback() + (target - chunk_start_), egptr());
  return pos_type(target);
}

wmxInputBuffer::pos_type wmxInputBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}
