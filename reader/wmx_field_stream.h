// An input stream over the bounded reader, made for one wmxFile: from then
// on that file reads this stream's fields straight from its buffer. Whoever
// opens the input chooses it here; any other stream is read as a plain
// istream. The file must outlive the stream.
#pragma once

#include <cstddef>
#include <istream>

#include "reader/wmx_file.h"
#include "reader/wmx_input_buffer.h"

class wmxFieldStream : public std::istream {
 public:
  // Over bytes already in memory, which must outlive the stream.
  wmxFieldStream(wmxFile& file, const char* bytes, std::size_t num_bytes)
      : std::istream(nullptr), file_(file), buffer_(bytes, num_bytes) {
    attach();
  }
  // Over an open descriptor, which the stream owns and closes.
  wmxFieldStream(wmxFile& file, int fd, std::size_t chunk_bytes = wmxInputBuffer::default_chunk_bytes)
      : std::istream(nullptr), file_(file), buffer_(fd, chunk_bytes) {
    attach();
  }
  ~wmxFieldStream() override {
    if (file_.bounded_ == &buffer_) file_.bounded_ = nullptr;
  }
  wmxFieldStream(const wmxFieldStream&) = delete;
  wmxFieldStream& operator=(const wmxFieldStream&) = delete;

  wmxInputBuffer& buffer() { return buffer_; }

 private:
  void attach() {
    rdbuf(&buffer_);
    file_.bounded_ = &buffer_;
  }

  wmxFile& file_;
  wmxInputBuffer buffer_;
};
