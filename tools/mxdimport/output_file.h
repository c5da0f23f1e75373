// An output file that appears whole or not at all: the text goes to a new
// temporary file beside the target, which commit() renames into place. Until
// then an existing target stays as it was; without commit() the temporary
// file is removed.
#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace mxd {

// Why the output could not be written, as one line naming the file.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputFile {
 public:
  explicit OutputFile(const std::string& path);  // throws OutputError
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return stream_; }
  // Writes everything out, to the disk too, and renames the temporary file
  // to the target. Throws OutputError; the temporary file is then removed.
  void commit();

 private:
  class Buffer;
  [[noreturn]] void fail(const std::string& what, int error_number);

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  std::unique_ptr<Buffer> buffer_;
  std::ostream stream_;
  bool committed_ = false;
};

}  // namespace mxd
