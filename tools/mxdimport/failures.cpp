#include "failures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "convert/stderr_text.h"
#include "output_file.h"

namespace mxd {

int why_unreadable(const std::string& path) {
  // O_NONBLOCK: a FIFO opens at once and keeps what it holds for the plug-in.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  const int why = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  ::close(fd);
  return why;
}

std::string read_failure(const std::string& path, int unreadable) {
  if (unreadable != 0) return "cannot read '" + path + "': " + std::strerror(unreadable);
  return path + ": the plug-in could not read the file";
}

namespace {

// Passes every character on to `next`, a control character as \xHH.
class ControlsShown : public std::streambuf {
 public:
  explicit ControlsShown(std::streambuf* next) : next_(next) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (c == '\n') return next_->sputc('\n');
    const std::string shown = escaped_for_stderr(std::string(1, traits_type::to_char_type(c)) + "\n");
    const auto n = static_cast<std::streamsize>(shown.size() - 1);  // less the newline added to mark the end
    return next_->sputn(shown.data(), n) == n ? c : traits_type::eof();
  }
  int sync() override { return next_->pubsync(); }

 private:
  std::streambuf* next_;
};

}  // namespace

void escape_controls_on_cerr() {
  // Never destroyed: std::cerr is flushed after every static is gone.
  static ControlsShown* const shown = new ControlsShown(std::cerr.rdbuf());
  std::cerr.rdbuf(shown);
}

void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDONLY);
    if (null != fd) ::_exit(1);  // the lowest free number is this one
  }
}

namespace {

DescriptorBuffer* standard_output = nullptr;
bool standard_output_failure_shown = false;

}  // namespace

void keep_standard_output_errors() {
  // Never destroyed, as std::cout is flushed after every static is gone.
  standard_output = new DescriptorBuffer(STDOUT_FILENO);
  std::cout.rdbuf(standard_output);
}

int with_standard_output_checked(int status) {
  std::cout.flush();
  const int error_number = standard_output != nullptr ? standard_output->error_number() : std::cout ? 0 : EIO;
  if (error_number == 0 && std::cout) return status;
  if (!standard_output_failure_shown) {
    standard_output_failure_shown = true;
    print_failure(std::string("cannot write to standard output: ") + std::strerror(error_number != 0 ? error_number : EIO));
  }
  return status == 0 || status == 3 ? 1 : status;
}

void print_failure(std::string_view what) {
  std::cout.flush();
  const std::string line = escaped_for_stderr("mxdimport: " + std::string(what) + "\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace mxd
