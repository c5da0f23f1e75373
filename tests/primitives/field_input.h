// The same bytes through each kind of stream the field reads meet: a plain
// istringstream, and the bounded reader over bytes in memory or over a file
// read in small chunks, so that fields straddle every refill.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "reader/wmx_field_stream.h"
#include "reader/wmx_file.h"

namespace wmxtest {

using Bytes = std::vector<unsigned char>;

struct StreamKind {
  enum Source { kStringStream, kMemory, kFile } source;
  const char* name;
  std::size_t chunk_bytes = 0;  // for kFile
};

inline const StreamKind kStreamKinds[] = {
    {StreamKind::kStringStream, "istringstream"},
    {StreamKind::kMemory, "bounded reader over memory"},
    {StreamKind::kFile, "bounded reader over a file, 1-byte chunks", 1},
    {StreamKind::kFile, "bounded reader over a file, 5-byte chunks", 5},
};

class FieldInput {
 public:
  FieldInput(const StreamKind& kind, const Bytes& bytes) : bytes_(bytes.begin(), bytes.end()) {
    switch (kind.source) {
      case StreamKind::kStringStream:
        stream_ = std::make_unique<std::istringstream>(bytes_, std::ios::in | std::ios::binary);
        break;
      case StreamKind::kMemory:
        bounded_ = std::make_unique<wmxFieldStream>(bytes_.data(), bytes_.size());
        break;
      case StreamKind::kFile: {
        int fd = ::memfd_create("field-input", MFD_CLOEXEC);
        if (fd < 0 || ::write(fd, bytes_.data(), bytes_.size()) != static_cast<ssize_t>(bytes_.size()) ||
            ::lseek(fd, 0, SEEK_SET) != 0)
          throw std::runtime_error("cannot make the input file");
        bounded_ = std::make_unique<wmxFieldStream>(fd, kind.chunk_bytes);
        break;
      }
    }
  }

  wmxFile& file() { return file_; }
  std::istream& stream() { return bounded_ ? static_cast<std::istream&>(*bounded_) : *stream_; }
  // Where the stream stands, as tellg tells it: -1 once it has failed.
  std::streamoff position() {
    if (!bounded_) return stream_->tellg();
    return bounded_->fail() ? -1 : static_cast<std::streamoff>(bounded_->buffer().offset());
  }

 private:
  std::string bytes_;
  wmxFile file_;
  std::unique_ptr<std::istringstream> stream_;
  std::unique_ptr<wmxFieldStream> bounded_;
};

// Runs `body` once for each kind of stream over the same bytes.
inline void for_each_stream(const Bytes& bytes, const std::function<void(FieldInput&)>& body) {
  for (const StreamKind& kind : kStreamKinds) {
    SCOPED_TRACE(kind.name);
    FieldInput input(kind, bytes);
    body(input);
  }
}

}  // namespace wmxtest
