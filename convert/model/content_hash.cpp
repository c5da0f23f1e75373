/*
 * Hashes bytes with XXH3-128, in one call for memory and block by block for a descriptor. Both
 * ways end in one hex formatter, so equal bytes give equal text. The path form opens the file,
 * checks it and leaves the reading to the descriptor form.
 */
#include "convert/model/content_hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "convert/text/encoding.h"

namespace mxd {
namespace {

struct StateDeleter {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

[[noreturn]] void fail(int error_number) { throw std::system_error(error_number, std::generic_category()); }

std::string canonical_hex(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  return hex_text(std::string_view(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest));
}

}  // namespace

std::string content_hash_of_bytes(std::string_view bytes) { return canonical_hex(XXH3_128bits(bytes.data(), bytes.size())); }

std::string content_hash(int fd) {
  const std::unique_ptr<XXH3_state_t, StateDeleter> state(XXH3_createState());
  if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) throw std::bad_alloc();
  std::vector<char> block(std::size_t{1} << 20);
  for (off_t at = 0;;) {
    // Reading at an explicit offset starts at byte 0 wherever the descriptor stands and leaves its
    // position as it was; a short read just moves `at` on by what came.
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    if (n == 0) break;
    XXH3_128bits_update(state.get(), block.data(), static_cast<std::size_t>(n));
    at += n;
  }
  return canonical_hex(XXH3_128bits_digest(state.get()));
}

std::string content_hash_of_file(const std::string& path) {
  // O_NONBLOCK: a FIFO under the name does not hold the caller still.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) fail(errno);
  struct stat st {};
  // The error is kept in `why` because close may overwrite errno; a directory or a FIFO gives
  // EINVAL.
  const int why = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (why != 0) {
    ::close(fd);
    fail(why);
  }
  try {
    std::string hash = content_hash(fd);
    ::close(fd);
    return hash;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace mxd
