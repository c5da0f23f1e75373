#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace mxd {

// Writes to a file descriptor in large blocks and remembers the first error,
// which an ostream alone would reduce to a bad bit.
class OutputFile::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd), bytes_(1 << 16) { setp(bytes_.data(), bytes_.data() + bytes_.size()); }
  int error_number() const { return error_number_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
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

  int fd_;
  std::vector<char> bytes_;
  int error_number_ = 0;
};

namespace {

std::string folder_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path), stream_(nullptr) {
  const std::string folder = folder_of(path);
  // Hidden, and short enough for the longest file name the folder allows.
  const std::string stem = folder + "/." + base_name_of(path).substr(0, 200) + ".tmp";
  const auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0; fd_ < 0; ++attempt) {
    temp_path_ = stem + std::to_string(::getpid()) + "-" + std::to_string((seed + attempt * 7919u) % 1000000u);
    // O_EXCL: never write into a file that someone else made.
    fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
      const int error_number = errno;
      temp_path_.clear();
      fail("cannot write " + path_ + ": cannot create a file in " + folder, error_number);
    }
  }
  try {
    buffer_ = std::make_unique<Buffer>(fd_);
  } catch (...) {
    ::close(fd_);
    ::unlink(temp_path_.c_str());
    throw;
  }
  stream_.rdbuf(buffer_.get());
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
}

void OutputFile::fail(const std::string& what, int error_number) {
  throw OutputError(what + ": " + std::strerror(error_number));
}

void OutputFile::commit() {
  stream_.flush();
  if (buffer_->error_number() != 0) fail("cannot write " + path_, buffer_->error_number());
  if (!stream_) fail("cannot write " + path_, EIO);
  // On the disk before the name moves, so a crash leaves the old file or the whole new one.
  if (::fsync(fd_) != 0) fail("cannot write " + path_, errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("cannot write " + path_, errno);
  if (::rename(temp_path_.c_str(), path_.c_str()) != 0) fail("cannot replace " + path_, errno);
  committed_ = true;
}

}  // namespace mxd
