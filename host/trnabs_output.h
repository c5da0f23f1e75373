// The host's output and error channels.
#pragma once

#include <cstdarg>
#include <string_view>

class trnabsOutput {
 public:
  explicit trnabsOutput(const char* channel_name) : channel_name_(channel_name) {}
  // Formats printf-style and hands the text on to put().
  virtual void message(const char* category, const char* format, ...) __attribute__((format(printf, 3, 4)));
  virtual ~trnabsOutput() = default;

  const char* channel_name() const { return channel_name_; }

 protected:
  // Receives each message exactly as formatted. Writes it to standard error
  // unless a host overrides it.
  virtual void put(const char* category, std::string_view text);

 private:
  const char* channel_name_;
};
