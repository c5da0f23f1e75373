#include "convert/model/watched_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <system_error>

#include "support/sanitizers.h"
#include "support/threads.h"

namespace mxd {
namespace {

constexpr std::size_t piece_bytes = std::size_t{64} << 10;
// The reader asks for a chunk of 1 MiB at a time: a pipe that holds as much
// hands it over in one read.
constexpr int pipe_bytes = 1 << 20;

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Waits until `fd` is ready for `events`; false once the stop end is closed.
bool ready(int fd, short events, int stop_read) {
  for (;;) {
    pollfd wait[2] = {{fd, events, 0}, {stop_read, POLLIN, 0}};
    if (::poll(wait, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (wait[1].revents != 0) return false;
    if (wait[0].revents != 0) return true;
  }
}

}  // namespace

std::optional<unsigned long long> memory_limit_mb(bool regular_file, std::optional<unsigned long long> asked_mb) {
  if (asked_mb) return asked_mb;
  if (regular_file) return std::nullopt;
  return default_stream_limit_mb;
}

unsigned long long memory_limit_of(const std::string& value) {
  unsigned long long mb = 0;
  const char* const end = value.data() + value.size();
  const bool digit_first = !value.empty() && value[0] >= '0' && value[0] <= '9';
  const auto [stop, error] = std::from_chars(value.data(), end, mb);
  if (!digit_first || error != std::errc() || stop != end || mb == 0 || mb > most_memory_limit_mb)
    throw std::invalid_argument("--max-memory: '" + value + "' is not a number of megabytes (1 to " +
                                std::to_string(most_memory_limit_mb) + ")");
  return mb;
}

std::string out_of_memory(unsigned long long limit_mb) {
  return "out of memory (the limit is " + std::to_string(limit_mb) + " MB; raise it with --max-memory)";
}

WatchedInput::Descriptors::~Descriptors() {
  for (int* fd : {&source, &read_end, &write_end, &stop_read, &stop_write, &statm}) close_fd(*fd);
}

WatchedInput::WatchedInput(int fd, unsigned long long limit_mb) : limit_mb_(limit_mb) {
  fds_.source = fd;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw_errno("cannot make a pipe");
  fds_.read_end = ends[0];
  fds_.write_end = ends[1];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw_errno("cannot make a pipe");
  fds_.stop_read = ends[0];
  fds_.stop_write = ends[1];
  // The filling thread waits for room with poll, where it can be stopped.
  if (::fcntl(fds_.write_end, F_SETFL, O_NONBLOCK) != 0) throw_errno("cannot make a pipe");
  (void)::fcntl(fds_.write_end, F_SETPIPE_SZ, pipe_bytes);  // a smaller pipe only costs more reads
  fds_.statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fds_.statm < 0) throw_errno("cannot see the memory in use in /proc/self/statm");
  name_ = "/dev/fd/" + std::to_string(fds_.read_end);
  thread_ = support::start_thread([this] { fill(); });
}

WatchedInput::~WatchedInput() { stop(); }

bool WatchedInput::stop() {
  if (thread_.joinable()) {
    close_fd(fds_.stop_write);
    thread_.join();
  }
  return at_limit_;
}

void WatchedInput::fill() {
  char piece[piece_bytes];
  while (ready(fds_.source, POLLIN, fds_.stop_read)) {
    const ssize_t n = ::read(fds_.source, piece, sizeof piece);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // a read error ends the input as its end does, as the reader has it
    if (over_limit()) {
      at_limit_ = true;
      break;
    }
    if (!pass_on(piece, static_cast<std::size_t>(n))) break;
  }
  close_fd(fds_.write_end);  // the reader comes to the end
}

bool WatchedInput::pass_on(const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fds_.write_end, bytes, n);
    if (written > 0) {
      bytes += written;
      n -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      if (!ready(fds_.write_end, POLLOUT, fds_.stop_read)) return false;
    } else if (written >= 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// The second number of /proc/self/statm: the pages the program holds in memory.
bool WatchedInput::over_limit() const {
  char text[256];
  const ssize_t n = ::pread(fds_.statm, text, sizeof text, 0);
  if (n <= 0) return false;
  const char* const end = text + n;
  const char* at = std::find(static_cast<const char*>(text), end, ' ');
  unsigned long long resident_pages = 0;
  if (at == end || std::from_chars(at + 1, end, resident_pages).ec != std::errc()) return false;
  static const auto page_bytes = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  return resident_pages > (limit_mb_ << 20) / page_bytes;
}

std::unique_ptr<WatchedInput> watch_input(const std::string& path, std::optional<unsigned long long> asked_mb) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return nullptr;
  const std::optional<unsigned long long> limit = memory_limit_mb(S_ISREG(info.st_mode), asked_mb);
  if (!limit) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<WatchedInput>(fd, *limit);
}

}  // namespace mxd

#if defined(WMX_THREAD_SANITIZER)
// mxdimport leaves with support::leave_now while the watch of its input
// still lives, so the filling thread, finished or not, is never joined: it
// ends with the process, as the model's memory does. Any other end of a
// watch joins it (a joinable std::thread that is destroyed ends the
// program), so no leak of it goes unseen.
extern "C" const char* __tsan_default_suppressions() { return "thread:mxd::WatchedInput::WatchedInput\n"; }
#endif
