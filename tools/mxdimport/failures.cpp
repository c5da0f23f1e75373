#include "failures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "convert/text/terminal_text.h"
#include "output_file.h"

namespace mxd {

namespace {

// Passes each piece written on to `next` with the control characters in it
// shown; its newlines stay line breaks. A piece is what one output
// operation writes, so a UTF-8 character reaches the escaper whole.
class ControlsShown : public std::streambuf {
 public:
  explicit ControlsShown(std::streambuf* next) : next_(next) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize n) override {
    std::string_view piece(bytes, static_cast<std::size_t>(n));
    std::string shown;
    for (std::string_view::size_type newline; (newline = piece.find('\n')) != std::string_view::npos;) {
      shown += escaped_for_terminal(piece.substr(0, newline));
      shown += '\n';
      piece.remove_prefix(newline + 1);
    }
    shown += escaped_for_terminal(piece);
    const auto size = static_cast<std::streamsize>(shown.size());
    return next_->sputn(shown.data(), size) == size ? n : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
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
  const std::string line = escaped_for_terminal("mxdimport: " + std::string(what) + "\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void print_sheet(std::string_view input, std::string_view output, const Sheet& sheet) {
  print_failure(std::string(input) + ": " + std::string(output) + " drawn on " + sheet_text(sheet));
}

}  // namespace mxd
