#include "convert/model/opened_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace mxd {
namespace {

// Enough to tell what another program's file is, the names of a ZIP
// archive's first entries included.
constexpr std::size_t first_bytes_kept = 4096;

}  // namespace

OpenedInput OpenedInput::open(const std::string& path, std::optional<unsigned long long> asked_mb,
                              bool bound_streams) {
  OpenedInput input;
  input.path_ = path;
  // A FIFO's open waits for its writer, as the plug-in's own would.
  input.fd_ = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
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
    input.size_bytes_ = static_cast<std::uint64_t>(st.st_size);
    char start[first_bytes_kept];
    const ssize_t n = ::pread(input.fd_, start, sizeof start, 0);
    if (n > 0) input.first_bytes_.assign(start, static_cast<std::size_t>(n));
  }
  const std::optional<unsigned long long> limit =
      input.regular_ || bound_streams ? memory_limit_mb(input.regular_, asked_mb) : asked_mb;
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
