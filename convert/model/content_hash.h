// What a file holds, as one hash: XXH3-128, written as 32 hexadecimal
// digits in xxHash's canonical order (what `xxhsum -H2` prints), so that a
// user can check it by hand. Fast enough to be taken of every input of a
// batch; not meant to stand against a forger.
#pragma once

#include <string>
#include <string_view>

namespace mxd {

constexpr std::size_t content_hash_digits = 32;

// Of the open file `fd`, from its start to its end. Throws std::system_error
// when it cannot be read.
std::string content_hash(int fd);
// Of bytes in memory, in the same form.
std::string content_hash_of_bytes(std::string_view bytes);
// Of the regular file at `path` (links followed). Throws std::system_error
// when it cannot be opened or read, or is no regular file.
std::string content_hash_of_file(const std::string& path);

}  // namespace mxd
