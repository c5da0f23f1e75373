/*
 * Formats a message into a 512-byte stack buffer and, when it has more than 511 characters, again
 * into a string of the right size. put then receives the text without its terminator. A formatting
 * error drops the message.
 */
#include "host/trnabs_output.h"

#include <cstdio>
#include <string>

void trnabsOutput::message(const char* category, const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs its own copy, which every path has
  // to end.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    put(category, std::string_view(small, static_cast<std::size_t>(n)));
    return;
  }
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(static_cast<std::size_t>(n));
  put(category, text);
}

void trnabsOutput::put(const char*, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}
