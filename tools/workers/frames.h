// The one codec between the processes of a batch: a few counted fields in
// frames, through pipes, checked as they are decoded (a worker that crashed
// may have sent half). Numbers go in the machine's own byte order: both
// ends are one program on one machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mxd {

void put_number(std::string& out, std::uint64_t n);
void put_real(std::string& out, double x);  // its bits, as a number
void put_text(std::string& out, std::string_view text);

// A frame: its size, its kind, the job's index, then the kind's fields.
std::string framed(std::uint64_t kind, std::size_t job, std::string_view fields);

struct Frame {
  std::uint64_t kind = 0;
  std::uint64_t job = 0;
  std::string fields;
};
// The next whole frame at the start of `inbox`, taken off it; none while it
// is not all there. A frame whose size cannot be empties the inbox.
std::optional<Frame> take_frame(std::string& inbox);

// Writes all of `bytes` to a pipe; a reader that is gone ends it.
void write_all(int fd, std::string_view bytes);

class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : rest_(bytes) {}
  bool ok() const { return ok_; }
  bool at_end() const { return rest_.empty(); }
  std::uint64_t number();
  double real();
  std::string text();
  // A count of entries that each take at least `bytes_each`: never more
  // than the bytes that are there.
  std::uint64_t count(std::size_t bytes_each);

 private:
  std::uint64_t fail();
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace mxd
