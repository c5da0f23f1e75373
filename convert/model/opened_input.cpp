#include "convert/model/opened_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace mxd {
namespace {

// Enough to tell what another program's file is, the names of a ZIP
// archive's first entries included.
constexpr std::size_t first_bytes_kept = 4096;

// SOURCE_DATE_EPOCH as reproducible builds set it: seconds since 1970 in
// decimal digits; anything else is as if it were not set.
std::optional<std::time_t> source_date_epoch() {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value == nullptr || *value < '0' || *value > '9') return std::nullopt;
  const char* const end = value + std::strlen(value);
  std::time_t seconds = 0;
  const auto [stop, error] = std::from_chars(value, end, seconds);
  if (error != std::errc() || stop != end) return std::nullopt;
  return seconds;
}

}  // namespace

bool is_standard_input(const std::string& path) { return path == "-"; }

std::string standard_input_refusal() {
  if (::isatty(STDIN_FILENO) != 1) return {};
  return "standard input is a terminal: pipe a drawing into it, or give a file name";
}

int open_input_descriptor(const std::string& path) {
  if (is_standard_input(path)) return ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  // A FIFO's open waits for its writer, as the plug-in's own would.
  return ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

std::optional<std::time_t> input_date(const std::string& path) {
  struct stat st {};
  const int status = is_standard_input(path) ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st);
  if (status == 0 && S_ISREG(st.st_mode)) return st.st_mtime;
  return source_date_epoch();
}

OpenedInput OpenedInput::open(const std::string& path, std::optional<unsigned long long> asked_mb,
                              bool bound_streams) {
  OpenedInput input;
  input.path_ = path;
  input.fd_ = open_input_descriptor(path);
  if (input.fd_ < 0) {
    input.open_error_ = errno;
    return input;
  }
  struct stat st {};
  if (::fstat(input.fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    input.open_error_ = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(std::exchange(input.fd_, -1));
    return input;
  }
  input.regular_ = S_ISREG(st.st_mode);
  if (input.regular_) {
    // Standard input is read from where it stands, as any reader of it would.
    const off_t at = is_standard_input(path) ? std::max<off_t>(::lseek(input.fd_, 0, SEEK_CUR), 0) : 0;
    input.size_bytes_ = static_cast<std::uint64_t>(std::max<off_t>(st.st_size - at, 0));
    char start[first_bytes_kept];
    const ssize_t n = ::pread(input.fd_, start, sizeof start, at);
    if (n > 0) input.first_bytes_.assign(start, static_cast<std::size_t>(n));
  }
  std::optional<unsigned long long> limit =
      input.regular_ || bound_streams ? memory_limit_mb(input.regular_, asked_mb) : asked_mb;
  // A regular file's size bounds its read, so the watch of a standard
  // input that is one never stops it.
  if (!limit && is_standard_input(path)) limit = most_memory_limit_mb;
  if (limit) input.watched_ = std::make_unique<WatchedInput>(std::exchange(input.fd_, -1), *limit);
  return input;
}

OpenedInput::OpenedInput(OpenedInput&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      open_error_(other.open_error_),
      regular_(other.regular_),
      size_bytes_(other.size_bytes_),
      first_bytes_(std::move(other.first_bytes_)),
      watched_(std::move(other.watched_)) {}

OpenedInput::~OpenedInput() {
  if (fd_ >= 0) ::close(fd_);
}

bool OpenedInput::stopped_at_memory_limit(unsigned long long& limit_mb) {
  if (!watched_ || !watched_->stop()) return false;
  limit_mb = watched_->limit_mb();
  return true;
}

}  // namespace mxd
