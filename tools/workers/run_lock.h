// One run at a time: a lock file that a run holds (flock) while it works
// and in which it writes its process number, so that a second run is
// refused at once with the holder named. The system drops the lock with
// the process, however it ends.
#pragma once

#include <stdexcept>
#include <string>

namespace mxd {

class RunLockError : public std::runtime_error {
 public:
  RunLockError(const std::string& what, bool held, std::string holder)
      : std::runtime_error(what), held_(held), holder_(std::move(holder)) {}
  // Another run holds it (else the lock file itself could not be had).
  bool held() const { return held_; }
  const std::string& holder() const { return holder_; }  // its process number, or empty

 private:
  bool held_;
  std::string holder_;
};

class RunLock {
 public:
  // Takes the lock on `name` inside the folder open as `folder_fd`
  // (AT_FDCWD for a path), made when missing and never through a link;
  // `shown` names it in messages. Throws RunLockError.
  RunLock(int folder_fd, const std::string& name, const std::string& shown);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace mxd
