#include "run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mxd {

RunLock::RunLock(int folder_fd, const std::string& name, const std::string& shown) {
  fd_ = ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0) throw RunLockError("cannot lock " + shown + ": " + std::strerror(errno), false, {});
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw RunLockError("cannot lock " + shown + ": not a regular file", false, {});
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    std::string holder;
    char text[24] = {};
    const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) holder += text[i];
    ::close(fd_);
    if (why != EWOULDBLOCK) throw RunLockError("cannot lock " + shown + ": " + std::strerror(why), false, {});
    throw RunLockError(shown + " is held by another run", true, holder);
  }
  // Who holds it, for the message of the one refused.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
    // The lock holds without it; the refused run just cannot name its holder.
  }
}

RunLock::~RunLock() {
  if (::ftruncate(fd_, 0) != 0) {
    // A stale number names no holder: the next lock writes its own.
  }
  ::close(fd_);
}

}  // namespace mxd
