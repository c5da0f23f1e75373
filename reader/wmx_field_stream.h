// An input stream over a cursor of its own, for callers that hand the reader
// an istream: wmxFile reads such a stream's fields straight from its cursor,
// and any other stream through a cursor over its buffer.
#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>

#include "reader/wmx_input_buffer.h"

class wmxFieldStream : public std::istream {
 public:
  // Over bytes already in memory, which must outlive the stream.
  wmxFieldStream(const char* bytes, std::size_t num_bytes) : std::istream(nullptr), bytes_(bytes, num_bytes) {
    rdbuf(&bytes_);
  }
  // Over an open descriptor, which the stream owns and closes.
  explicit wmxFieldStream(int fd, std::size_t chunk_bytes = wmxInputBuffer::default_chunk_bytes)
      : std::istream(nullptr), bytes_(fd, chunk_bytes) {
    rdbuf(&bytes_);
  }
  wmxFieldStream(const wmxFieldStream&) = delete;
  wmxFieldStream& operator=(const wmxFieldStream&) = delete;

  wmxInputBuffer& buffer() { return bytes_.in; }

 private:
  // The cursor as a stream buffer that holds no bytes of its own, so that
  // the cursor alone knows where the input stands.
  struct Bytes : std::streambuf {
    template <class... Source>
    explicit Bytes(Source... source) : in(source...) {}
    int_type underflow() override;
    int_type uflow() override;
    wmxInputBuffer in;
  };
  Bytes bytes_;
};
