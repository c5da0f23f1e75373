// A drawing read from a pipe, a FIFO or a device has no size that bounds
// what its read takes, and an endless one would take all the memory there
// is. Such an input is read through a pipe of ours instead, which a thread
// fills from it and stops filling once the program holds more memory than
// the limit: the read then ends as a cut file ends, and the program can tell
// why.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace mxd {

// What an input that is not a regular file may take without --max-memory;
// a regular file's size bounds its read.
constexpr unsigned long long default_stream_limit_mb = 1024;
constexpr unsigned long long most_memory_limit_mb = 1ull << 40;

// The limit for an input: the one asked for, else the default for one that
// is not a regular file; none for a regular file that was not asked about.
std::optional<unsigned long long> memory_limit_mb(bool regular_file, std::optional<unsigned long long> asked_mb);

// MB as --max-memory takes it: a whole number from 1 to most_memory_limit_mb.
// Throws std::invalid_argument with the line that says what is wrong.
unsigned long long memory_limit_of(const std::string& value);

// "out of memory (the limit is 64 MB; raise it with --max-memory)"
std::string out_of_memory(unsigned long long limit_mb);

class WatchedInput {
 public:
  // Takes `fd` over and starts filling the pipe from it. Throws
  // std::system_error when the pipe or the thread cannot be had, with `fd`
  // closed.
  WatchedInput(int fd, unsigned long long limit_mb);
  ~WatchedInput();
  WatchedInput(const WatchedInput&) = delete;
  WatchedInput& operator=(const WatchedInput&) = delete;

  // What the reader opens: the pipe, as /dev/fd/N.
  const std::string& name() const { return name_; }
  unsigned long long limit_mb() const { return limit_mb_; }

  // Once the read is over: ends the filling, and tells whether it ended
  // because the program held more than the limit.
  bool stop();

 private:
  // The descriptors, closed however the constructor or the object ends.
  struct Descriptors {
    int source = -1;
    int read_end = -1, write_end = -1;  // the pipe the reader reads
    int stop_read = -1, stop_write = -1;  // closing stop_write wakes the filling thread
    int statm = -1;  // /proc/self/statm, the memory the program holds
    ~Descriptors();
  };

  void fill();
  bool pass_on(const char* bytes, std::size_t n);
  bool over_limit() const;

  Descriptors fds_;
  unsigned long long limit_mb_;
  std::string name_;
  bool at_limit_ = false;  // the thread's until it is joined
  std::thread thread_;
};

// The input at `path` watched when a limit applies to it; null when none
// does, or when it does not open (its reader then opens it and says why).
// Opening a FIFO waits for its writer, as the reader's own open would.
std::unique_ptr<WatchedInput> watch_input(const std::string& path, std::optional<unsigned long long> asked_mb);

}  // namespace mxd
