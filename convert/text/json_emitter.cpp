#include "convert/text/json_emitter.h"

#include <algorithm>

namespace mxd {

void JsonEmitter::long_separator() {
  long_line_break(separator_, separator_bytes_);
  separator_bytes_ = 0;
}

// `separator` is breaks_ or breaks_ + 1, followed by `bytes` less its
// comma and line break of spaces.
void JsonEmitter::long_line_break(const char* separator, std::size_t bytes) {
  const std::size_t head_bytes = separator == breaks_ ? 2 : 1;
  out_.write(separator, head_bytes);
  for (std::size_t spaces = bytes - head_bytes, n; spaces > 0; spaces -= n) {
    n = std::min(spaces, max_spaces_);
    out_.write(breaks_ + 2, n);
  }
}

void JsonEmitter::long_key(std::string_view name) {
  separator();
  out_ << '"';
  out_.write(name.data(), name.size());
  out_.write("\": ", 3);
  separator_bytes_ = 0;
}

}  // namespace mxd
