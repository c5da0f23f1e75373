#include "reader/wmx_input_buffer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

wmxInputBuffer::Descriptor::~Descriptor() {
  if (fd >= 0) ::close(fd);
}

wmxInputBuffer::wmxInputBuffer(const char* bytes, std::size_t num_bytes) {
  char* begin = const_cast<char*>(bytes);  // only ever read
  setg(begin, begin, begin + num_bytes);
  size_ = num_bytes;
}

wmxInputBuffer::wmxInputBuffer(int fd, std::size_t chunk_bytes)
    : file_{fd}, chunk_bytes_(chunk_bytes > 0 ? chunk_bytes : 1), chunk_(new char[chunk_bytes_]) {
  setg(chunk_.get(), chunk_.get(), chunk_.get());
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) size_ = static_cast<std::uint64_t>(info.st_size);
}

bool wmxInputBuffer::refill() {
  if (gptr() < egptr()) return true;  // not used up yet
  if (file_.fd < 0) return false;
  chunk_start_ += static_cast<std::uint64_t>(egptr() - eback());
  ssize_t n;
  do {
    n = ::read(file_.fd, chunk_.get(), chunk_bytes_);
  } while (n < 0 && errno == EINTR);
  // A read error ends the input like the end of the file: the field read
  // that wanted the bytes leaves the stream failed.
  const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
  setg(chunk_.get(), chunk_.get(), chunk_.get() + got);
  return got > 0;
}

wmxInputBuffer::int_type wmxInputBuffer::underflow() {
  return refill() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}
