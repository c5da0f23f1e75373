#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "temp_files.h"

namespace mxd {

namespace {

constexpr int longest_link_chain = 40;  // as the kernel follows them

[[noreturn]] void refuse(const std::string& what, int error_number) {
  throw OutputError(what + ": " + std::strerror(error_number));
}

std::string folder_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name a descriptor
// this process already has; opening them anew would truncate what a shell
// opened to append.
std::optional<int> descriptor_named(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t n = std::strlen(prefix);
    if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 9) continue;
    int fd = 0;
    for (std::size_t i = n; i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return std::nullopt;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return std::nullopt;
}

// The kernel's protection of links in sticky world-writable folders (such
// as /tmp): it follows one only for the link's owner or when the folder's
// owner owns the link. Replacing the link's target ourselves must not get
// round that, also where the machine has the protection switched off.
void check_link_may_be_followed(const std::string& path, const std::string& link, const struct stat& link_stat) {
  struct stat folder {};
  if (::stat(folder_of(link).c_str(), &folder) != 0) return;  // the rename will say why
  const bool sticky_and_open = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  if (sticky_and_open && link_stat.st_uid != ::geteuid() && link_stat.st_uid != folder.st_uid)
    throw OutputError("cannot write " + path + ": the symlink " + link +
                      " is in a sticky world-writable folder and owned by neither you nor the folder's owner: " +
                      std::strerror(EACCES));
}

std::string link_target(const std::string& path, const std::string& link) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n < 0) refuse("cannot write " + path, errno);
  if (static_cast<std::size_t>(n) >= buffer.size()) refuse("cannot write " + path, ENAMETOOLONG);
  std::string target(buffer.data(), static_cast<std::size_t>(n));
  return target.front() == '/' ? target : folder_of(link) + "/" + target;
}

// A rename needs to write the folder, also when the file itself is writable.
void check_folder_writable(const std::string& path, const std::string& file) {
  const std::string folder = folder_of(file);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) refuse("cannot write " + path, errno);
  if (!S_ISDIR(st.st_mode)) refuse("cannot write " + path, ENOTDIR);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    refuse("cannot write " + path + ": the folder " + folder + " is not writable", errno);
}

std::string name_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd), bytes_(1 << 16) {
  setp(bytes_.data(), bytes_.data() + bytes_.size());
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

bool DescriptorBuffer::drain() {
  const char* at = pbase();
  while (at < pptr() && error_number_ == 0) {
    ssize_t n = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_number_ = n < 0 ? errno : EIO;
      break;
    }
    at += n;
  }
  setp(bytes_.data(), bytes_.data() + bytes_.size());
  return error_number_ == 0;
}

OpenFolder::OpenFolder(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) refuse("cannot write into " + path, errno);
}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::string OpenFolder::path_of(const std::string& name) const {
  if (path_ == ".") return name;
  return path_.back() == '/' ? path_ + name : path_ + "/" + name;
}

bool names_a_stream(const std::string& path) {
  struct stat st {};
  return descriptor_named(path) || (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

OutputTarget OutputTarget::descriptor(int fd, const std::string& shown) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) refuse("cannot write " + shown, errno);
  if ((flags & O_ACCMODE) == O_RDONLY) refuse("cannot write " + shown, EBADF);
  OutputTarget t;
  t.path_ = shown;
  t.kind_ = Kind::kDescriptor;
  t.descriptor_ = fd;
  t.file_ = shown;
  return t;
}

OutputTarget OutputTarget::resolve(const std::string& path) {
  if (std::optional<int> fd = descriptor_named(path)) return descriptor(*fd, path);
  OutputTarget t;
  t.path_ = path;
  if (path.back() == '/') refuse("cannot replace " + path, EISDIR);

  std::string file = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
      if (errno != ENOENT) refuse("cannot write " + path, errno);
      if (hops > 0) throw OutputError("not writing through dangling symlink '" + path + "'");
      check_folder_writable(path, file);
      t.file_ = file;
      t.folder_ = std::make_shared<const OpenFolder>(folder_of(file));
      t.name_ = name_of(file);
      return t;
    }
    if (S_ISLNK(st.st_mode)) {
      if (hops == longest_link_chain) refuse("cannot write " + path, ELOOP);
      check_link_may_be_followed(path, file, st);
      file = link_target(path, file);
      continue;
    }
    t.file_ = file;
    if (S_ISDIR(st.st_mode)) refuse("cannot replace " + path, EISDIR);
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) refuse("cannot write " + path, errno);
    if (!S_ISREG(st.st_mode)) {
      t.kind_ = Kind::kInPlace;
      return t;
    }
    check_folder_writable(path, file);
    t.folder_ = std::make_shared<const OpenFolder>(folder_of(file));
    t.name_ = name_of(file);
    t.has_existing_ = true;
    t.existing_ = st;
    return t;
  }
}

OutputTarget OutputTarget::beneath(std::shared_ptr<const OpenFolder> folder, const std::string& name) {
  OutputTarget t;
  t.path_ = folder->path_of(name);
  t.file_ = t.path_;
  struct stat st {};
  if (::fstatat(folder->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) refuse("cannot replace " + t.path_, EISDIR);
    // In a sticky folder only its owner and the entry's may replace it: said
    // now rather than when the rename fails after the import.
    struct stat here {};
    const uid_t me = ::geteuid();
    if (::fstat(folder->fd(), &here) == 0 && (here.st_mode & S_ISVTX) != 0 && me != 0 && st.st_uid != me &&
        here.st_uid != me)
      throw OutputError("cannot replace " + t.path_ + ": it is another user's, in a sticky folder: " +
                        std::strerror(EPERM));
    // A link is replaced whole, as a socket is, which is only reached by
    // its path; a device or a FIFO is written in place, as anywhere.
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) t.kind_ = Kind::kInPlace;
    if (S_ISREG(st.st_mode) || t.kind_ == Kind::kInPlace) {
      if (::faccessat(folder->fd(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        refuse("cannot write " + t.path_, errno);
      t.has_existing_ = S_ISREG(st.st_mode);
      t.existing_ = st;
    }
  } else if (errno != ENOENT) {
    refuse("cannot write " + t.path_, errno);
  }
  if (::faccessat(folder->fd(), ".", W_OK | X_OK, AT_EACCESS) != 0)
    refuse("cannot write " + t.path_ + ": the folder " + folder->path() + " is not writable", errno);
  t.folder_ = std::move(folder);
  t.name_ = name;
  return t;
}

OutputFile::OutputFile(const OutputTarget& target) : target_(target), stream_(nullptr) {
  const std::string& path = target.path();
  switch (target.kind()) {
    case OutputTarget::Kind::kDescriptor:
      fd_ = target.descriptor();
      break;
    case OutputTarget::Kind::kInPlace: {
      struct stat st {};
      if (target.has_folder()) {
        fd_ = ::openat(target.folder().fd(), target.name().c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
      } else if (::stat(target.file().c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (target.file().size() >= sizeof address.sun_path) refuse("cannot write " + path, ENAMETOOLONG);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        std::memcpy(address.sun_path, target.file().c_str(), target.file().size() + 1);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
          const int error_number = errno;
          ::close(fd_);
          fd_ = -1;
          errno = error_number;
        }
      } else {
        fd_ = ::open(target.file().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      }
      if (fd_ < 0) refuse("cannot write " + path, errno);
      owns_fd_ = true;
      break;
    }
    case OutputTarget::Kind::kReplace: {
      const int folder = target.folder().fd();
      temp_name_ = temporary_name_for(target.name(), ::getpid());
      temp_slot_ = remember_temporary_file(folder, temp_name_);
      // O_EXCL: never write into a file that someone else made. One with
      // this process's number was left by a dead process of the same number.
      constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
      fd_ = ::openat(folder, temp_name_.c_str(), flags, 0666);
      if (fd_ < 0 && errno == EEXIST && ::unlinkat(folder, temp_name_.c_str(), 0) == 0)
        fd_ = ::openat(folder, temp_name_.c_str(), flags, 0666);
      if (fd_ < 0) {
        const int error_number = errno;
        forget_temporary_file(temp_slot_);
        temp_slot_ = -1;
        temp_name_.clear();
        refuse("cannot write " + path + ": cannot create a file in " + target.folder().path(), error_number);
      }
      owns_fd_ = true;
      break;
    }
  }
  try {
    if (const struct stat* old = target.kind() == OutputTarget::Kind::kReplace ? target.existing() : nullptr) {
      // The owner first: changing it may clear set-id bits of the mode.
      // Only root may give a file away; a group of ours is kept anyway.
      if (::fchown(fd_, old->st_uid, old->st_gid) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), old->st_gid) != 0) {
        // Neither: the new file is ours, as a copy would be.
      }
      if (::fchmod(fd_, old->st_mode & 07777) != 0) fail("cannot write " + path, errno);
    }
    buffer_ = std::make_unique<DescriptorBuffer>(fd_);
  } catch (...) {
    abandon();  // no destructor runs for a constructor that throws
    throw;
  }
  stream_.rdbuf(buffer_.get());
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::abandon() {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!committed_ && !temp_name_.empty()) {
    ::unlinkat(target_.folder().fd(), temp_name_.c_str(), 0);
    forget_temporary_file(temp_slot_);
    temp_name_.clear();
  }
}

void OutputFile::fail(const std::string& what, int error_number) { refuse(what, error_number); }

void OutputFile::flush() {
  const std::string what = "cannot write " + target_.path();
  stream_.flush();
  if (buffer_->error_number() != 0) fail(what, buffer_->error_number());
  if (!stream_) fail(what, EIO);
}

void OutputFile::place_early() {
  flush();
  {
    EndingSignalsHeld held;
    put_in_place();
  }
  sync_folder();
}

void OutputFile::finish() {
  const std::string what = "cannot write " + target_.path();
  flush();
  if (!owns_fd_) return;
  // On the disk before the name moves, so a crash leaves the old file or the whole new one.
  if (target_.kind() == OutputTarget::Kind::kReplace && ::fsync(fd_) != 0) fail(what, errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(what, errno);
}

void OutputFile::put_in_place() {
  if (target_.kind() == OutputTarget::Kind::kReplace && !committed_) {
    const int folder = target_.folder().fd();
    if (::renameat(folder, temp_name_.c_str(), folder, target_.name().c_str()) != 0)
      fail("cannot replace " + target_.path(), errno);
    forget_temporary_file(temp_slot_);
  }
  committed_ = true;
}

void OutputFile::sync_folder() {
  if (target_.kind() != OutputTarget::Kind::kReplace) return;
  // The rename itself reaches the disk only with its folder.
  if (::fsync(target_.folder().fd()) != 0 && errno != EINVAL) fail("cannot write " + target_.path(), errno);
}

void OutputFile::commit() { commit_all({this}); }

void OutputFile::commit_all(const std::vector<OutputFile*>& files, const std::function<bool()>& may_rename) {
  for (OutputFile* f : files) f->finish();
  {
    EndingSignalsHeld held;
    for (OutputFile* f : files) {
      if (may_rename && !may_rename()) throw OutputError("not replacing " + f->target_.path() + ": the run was stopped");
      f->put_in_place();
    }
  }
  for (OutputFile* f : files) f->sync_folder();
}

}  // namespace mxd
