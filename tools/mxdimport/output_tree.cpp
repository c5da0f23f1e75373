#include "output_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mxd {
namespace {

// A WinMAX file starts with this mark and its NUL. The reader checks it too;
// the host side keeps its own copy, as it never includes the plug-in.
constexpr char drawing_mark[] = "$mxd$";
constexpr std::size_t drawing_mark_bytes = sizeof drawing_mark;  // with the NUL

[[noreturn]] void refuse(const std::string& what, int error_number) {
  throw OutputError(what + ": " + std::strerror(error_number));
}

// Walks `relative` from `root` one name at a time with O_NOFOLLOW; makes
// what is missing when `make`. Null (never a throw) when not `make`.
std::shared_ptr<const OpenFolder> walk(const std::shared_ptr<const OpenFolder>& root, const std::string& relative,
                                       bool make) {
  std::shared_ptr<const OpenFolder> at = root;
  std::string::size_type from = 0;
  while (from < relative.size()) {
    std::string::size_type slash = relative.find('/', from);
    if (slash == std::string::npos) slash = relative.size();
    const std::string name = relative.substr(from, slash - from);
    from = slash + 1;
    if (name.empty() || name == ".") continue;
    const std::string shown = at->path_of(name);
    if (make && ::mkdirat(at->fd(), name.c_str(), 0777) != 0 && errno != EEXIST)
      refuse("cannot create folder '" + shown + "'", errno);
    const int fd = ::openat(at->fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (!make) return nullptr;
      const int error_number = errno;
      struct stat st {};
      if (::fstatat(at->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) throw OutputError("'" + shown + "' is a symbolic link");
        if (!S_ISDIR(st.st_mode)) throw OutputError("'" + shown + "' is not a folder");
      }
      refuse("cannot enter folder '" + shown + "'", error_number);
    }
    at = std::make_shared<const OpenFolder>(fd, shown);
  }
  return at;
}

// "out/" and "out" are one folder; messages show it as given.
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::shared_ptr<const OpenFolder> make_output_dir(const std::string& path) {
  const std::string dir = without_trailing_slashes(path);
  // The folders above OUTDIR are the user's, named by the user: links on
  // the way are followed, as mkdir -p follows them.
  for (std::string::size_type slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string folder = dir.substr(0, slash);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) refuse("cannot create folder " + folder, errno);
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  const int why = ::stat(dir.c_str(), &st) != 0 ? errno : !S_ISDIR(st.st_mode) ? ENOTDIR : 0;
  if (why != 0) refuse("cannot write into " + dir, why);
  return std::make_shared<const OpenFolder>(dir);
}

std::shared_ptr<const OpenFolder> existing_output_dir(const std::string& path) {
  const std::string dir = without_trailing_slashes(path);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_shared<const OpenFolder>(fd, dir);
}

std::shared_ptr<const OpenFolder> output_dir_to_be(const std::string& path) {
  const std::string dir = without_trailing_slashes(path);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return nullptr;
    refuse("cannot write into " + dir, errno);
  }
  if (!S_ISDIR(st.st_mode)) refuse("cannot write into " + dir, ENOTDIR);
  return existing_output_dir(path);
}

std::shared_ptr<const OpenFolder> make_folder_beneath(const std::shared_ptr<const OpenFolder>& root,
                                                      const std::string& relative) {
  return walk(root, relative, true);
}

std::shared_ptr<const OpenFolder> find_folder_beneath(const std::shared_ptr<const OpenFolder>& root,
                                                      const std::string& relative) {
  return root ? walk(root, relative, false) : nullptr;
}

std::optional<struct stat> entry_in(const OpenFolder& folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st;
}

bool holds_a_drawing(int folder_fd, const std::string& name, bool follow) {
  // O_NONBLOCK: a FIFO planted under the name does not hold the batch still.
  const int flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  const int fd = ::openat(folder_fd, name.c_str(), flags);
  if (fd < 0) return false;
  struct stat st {};
  char start[drawing_mark_bytes] = {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool marked = regular && ::pread(fd, start, sizeof start, 0) == static_cast<ssize_t>(sizeof start) &&
                      std::memcmp(start, drawing_mark, drawing_mark_bytes) == 0;
  ::close(fd);
  return marked;
}

}  // namespace mxd
