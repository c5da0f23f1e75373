#include "reader/wmx_input_buffer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>
#include <streambuf>
#include <string>

#include "host/tra_string.h"
#include "reader/wmx_exception.h"
#include "reader/wmx_read_observer.h"

namespace {

// Room beyond a few pages is only taken as the bytes arrive: a length in the
// file is no promise that they are there.
constexpr std::size_t reserve_limit_bytes = 1 << 12;

// Enough for any field of another stream, and for a skip to move in few steps.
constexpr std::size_t source_chunk_bytes = 1 << 12;

}  // namespace

void wmxInputBuffer::Descriptor::close(int fd) { ::close(fd); }

wmxInputBuffer::wmxInputBuffer(int fd, std::size_t chunk_bytes)
    : file_{fd}, chunk_bytes_(chunk_bytes > 0 ? chunk_bytes : 1), chunk_(new char[chunk_bytes_]) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    size_ = static_cast<std::uint64_t>(info.st_size);
  // Its offsets are the file's only from the file's first byte on.
  file_from_start_ = size_ > 0 && ::lseek(fd, 0, SEEK_CUR) == 0;
}

wmxInputBuffer::wmxInputBuffer(std::streambuf* source)
    : source_(source), chunk_bytes_(source_chunk_bytes), chunk_(new char[chunk_bytes_]) {
  if (source == nullptr) return;
  const std::streamoff at = source->pubseekoff(0, std::ios::cur, std::ios::in);
  if (at > 0) end_offset_ = static_cast<std::uint64_t>(at);
}

bool wmxInputBuffer::refill(std::size_t wanted) {
  if (left_ > 0) return true;  // not used up yet
  if (file_.fd < 0 && source_ == nullptr) return false;
  std::size_t got = 0;
  if (source_ != nullptr) {
    const std::streamsize n =
        source_->sgetn(chunk_.get(), static_cast<std::streamsize>(std::min(wanted, chunk_bytes_)));
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
  } else {
    ssize_t n;
    do {
      n = ::read(file_.fd, chunk_.get(), chunk_bytes_);
    } while (n < 0 && errno == EINTR);
    // A read error ends the input like the end of the file: the field read
    // that wanted the bytes leaves the cursor failed.
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  p_ = reinterpret_cast<const unsigned char*>(chunk_.get());
  left_ = got;
  end_offset_ += got;
  return got > 0;
}

std::size_t wmxInputBuffer::read_at(std::uint64_t offset, unsigned char* bytes, std::size_t n) const {
  if (offset >= size_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  if (memory_ != nullptr) {
    std::memcpy(bytes, memory_ + offset, n);
    return n;
  }
  std::size_t have = 0;
  while (have < n) {
    const ssize_t got = ::pread(file_.fd, bytes + have, n - have, static_cast<off_t>(offset + have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the file got shorter, or cannot be read: fewer bytes
    have += static_cast<std::size_t>(got);
  }
  return have;
}

void wmxInputBuffer::seek(std::uint64_t offset) {
  offset = std::min(offset, size_);
  if (memory_ != nullptr) {
    p_ = memory_ + offset;
    left_ = static_cast<std::size_t>(size_ - offset);
    end_offset_ = size_;
    return;
  }
  if (offset >= this->offset() && offset <= end_offset_) {
    next(static_cast<std::size_t>(offset - this->offset()));  // within the chunk
    return;
  }
  left_ = 0;
  end_offset_ = offset;
  // A regular file, so it moves; were it ever not to, the next field read
  // raises.
  if (::lseek(file_.fd, static_cast<off_t>(offset), SEEK_SET) < 0) failed_ = true;
}

std::size_t wmxInputBuffer::room_for(std::uint64_t num_entries, std::size_t entry_bytes) const {
  return static_cast<std::size_t>(std::min<std::uint64_t>(num_entries, bytes_left() / entry_bytes));
}

void wmxInputBuffer::raise(std::size_t consumed, const char* message) const {
  if (observer_ != nullptr) observer_->raised(offset() - consumed, message);
  throw wmxReadError(message);
}

// Exactly `n` bytes, or the cursor left failed (`scratch` then holds what
// there was, zeros after it): a field across the end of the chunk (the
// refill gives the rest) or at the end of the file. The inline read has
// tried the chunk already.
const unsigned char* wmxInputBuffer::field_bytes_slow(unsigned char* scratch, std::size_t n) {
  const std::uint64_t at = observer_ != nullptr ? offset() : 0;
  std::size_t have = 0;
  while (have < n && refill(n - have)) {
    const std::size_t k = std::min(n - have, left_);
    std::memcpy(scratch + have, next(k), k);
    have += k;
  }
  if (have < n) {
    failed_ = true;
    if (observer_ != nullptr) observer_->short_read(at);
  }
  return scratch;
}

// A field of `N` bytes that the inline read did not find whole in the chunk.
template <std::size_t N, class Decode>
auto wmxInputBuffer::field_slow(const char* dead_message, Decode decode) {
  if (failed_) raise(0, dead_message);
  unsigned char scratch[N] = {};
  return decode(field_bytes_slow(scratch, N));
}

// The read of another kind, its error raised again under this kind's message.
template <class Read>
auto wmxInputBuffer::retold(const char* message, Read read) {
  try {
    return read();
  } catch (const wmxReadError&) {
    raise(0, message);
  }
}

char wmxInputBuffer::read_char_slow() {
  return field_slow<1>("stream found dead while reading char",
                       [](const unsigned char* p) { return static_cast<char>(*p); });
}
int wmxInputBuffer::read_byte_slow() {
  return retold("stream found dead while reading byte", [this] { return static_cast<signed char>(read_char()); });
}
int wmxInputBuffer::read_word_slow() {
  return field_slow<2>("stream found dead while reading word",
                       [this](const unsigned char* p) { return order_.int16(p); });
}
int wmxInputBuffer::read_int_slow() {
  return field_slow<4>("stream found dead while reading int",
                       [this](const unsigned char* p) { return order_.int32(p); });
}
unsigned int wmxInputBuffer::read_dword_slow() {
  return retold("stream found dead while reading dword", [this] { return static_cast<unsigned int>(read_int()); });
}
double wmxInputBuffer::read_float_slow() {
  return field_slow<4>("stream found dead while reading float",
                       [this](const unsigned char* p) { return order_.real32(p); });
}
double wmxInputBuffer::read_double_slow() {
  return field_slow<8>("stream found dead while reading double",
                       [this](const unsigned char* p) { return order_.real64(p); });
}

void wmxInputBuffer::read_char_buffer(int len, std::vector<unsigned char>& buffer) {
  buffer.clear();
  if (len <= 0) return;
  buffer.reserve(std::min<std::size_t>(static_cast<std::size_t>(len), reserve_limit_bytes));
  for (int i = 0; i < len; ++i) buffer.push_back(static_cast<unsigned char>(read_char()));
}

void wmxInputBuffer::read_char_buffer(int len, unsigned char* bytes) {
  if (len <= 0) return;
  // Byte by byte, each raising as read_char does, unless the chunk holds
  // them all: then none of them can fail.
  if (holds(static_cast<std::size_t>(len))) {
    std::memcpy(bytes, next(static_cast<std::size_t>(len)), static_cast<std::size_t>(len));
    return;
  }
  for (int i = 0; i < len; ++i) bytes[i] = static_cast<unsigned char>(read_char());
}

utString wmxInputBuffer::read_string(int len) {
  if (len < 0) raise(0, "invalid string length");
  // Grown as the bytes arrive: the field's length comes from the file.
  std::string bytes;
  int n = 0;
  bool terminated = false;
  while (n < len) {
    char byte = read_char();
    ++n;
    if (byte == '\0') {
      terminated = true;
      break;
    }
    bytes.push_back(byte);
  }
  if (!terminated) raise(static_cast<std::size_t>(n), "read_string expecting null terminator");
  utString text;  // a field that begins with NUL holds no text: the invalid string
  if (!bytes.empty())
    text = traString(traStringInputNarrow, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).string();
  skip(len - n);
  return text;
}

void wmxInputBuffer::skip_slow(int n) {
  if (failed_) raise(0, "stream found dead while skipping data");
  long long moved = 0;
  while (moved < n) {
    const auto wanted = static_cast<std::size_t>(n - moved);
    if (!refill(wanted)) {
      failed_ = true;
      break;
    }
    const std::size_t k = std::min(wanted, left_);
    next(k);
    moved += static_cast<long long>(k);
  }
  if (failed_) raise(static_cast<std::size_t>(moved), "Unexpected data in file");
  if (moved != n) raise(0, "skipped the wrong distance");
}
