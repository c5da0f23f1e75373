// The framework's string helper: turns bytes of a given kind into a utString.
#pragma once

#include <cstddef>

#include "host/ut_string.h"

// Kind 0 is the narrow text of WinMAX files: Windows-1252 bytes, kept as they
// are, one byte per character.
enum traStringInput { traStringInputNarrow = 0 };

class traString {
 public:
  traString(traStringInput kind, const unsigned char* bytes, std::size_t num_bytes)
      : text_(reinterpret_cast<const char*>(bytes), num_bytes) {
    (void)kind;
  }
  const utString& string() const { return text_; }

 private:
  utString text_;
};
