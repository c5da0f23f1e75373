// An input stream over bytes already in memory, for reading a drawing
// without a file (fuzzing, benchmarks).
#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>

class wmxMemoryBuffer : public std::streambuf {
 public:
  wmxMemoryBuffer(const char* bytes, std::size_t num_bytes) {
    char* begin = const_cast<char*>(bytes);  // only ever read
    setg(begin, begin, begin + num_bytes);
  }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    char* base = dir == std::ios_base::beg ? eback() : dir == std::ios_base::cur ? gptr() : egptr();
    if (base + off < eback() || base + off > egptr()) return pos_type(off_type(-1));
    setg(eback(), base + off, egptr());
    return pos_type(gptr() - eback());
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }
};

class wmxMemoryStream : public std::istream {
 public:
  wmxMemoryStream(const char* bytes, std::size_t num_bytes) : std::istream(nullptr), buffer_(bytes, num_bytes) {
    rdbuf(&buffer_);
  }

 private:
  wmxMemoryBuffer buffer_;
};
