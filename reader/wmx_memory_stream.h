// An input stream over bytes already in memory, for reading a drawing
// without a file (fuzzing, benchmarks).
#pragma once

#include <cstddef>
#include <istream>

#include "reader/wmx_input_buffer.h"

class wmxMemoryStream : public std::istream {
 public:
  wmxMemoryStream(const char* bytes, std::size_t num_bytes) : std::istream(nullptr), buffer_(bytes, num_bytes) {
    rdbuf(&buffer_);
  }

 private:
  wmxInputBuffer buffer_;
};
