/*
 * Puts given bytes into a file on disk and runs that file through the reader, handing back the
 * status together with what each channel received.
 */
#include "wmx_test_support.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace wmxtest {

namespace {

std::string temp_folder() {
  const char* dir = std::getenv("TEST_TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

}  // namespace

TempFile::TempFile(std::string_view bytes, std::string_view suffix) {
  // The process id separates test processes running side by side, and the atomic counter separates
  // files within one process.
  static std::atomic<int> counter{0};
  path_ = temp_folder() + "/wmxtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
          std::string(suffix);
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path_);
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

std::unique_ptr<ReadResult> read_bytes(std::string_view bytes) {
  auto result = std::make_unique<ReadResult>();
  TempFile file(bytes);
  // The channels sit in the same heap object as the file, so these pointers stay valid when the
  // unique_ptr is returned.
  result->file->set_output(&result->output);
  result->file->set_error(&result->error);
  result->file->read(file.path().c_str(), result->ok);
  return result;
}

}  // namespace wmxtest
