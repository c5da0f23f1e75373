// An input as the host opens it: once, before the plug-in reads it. What the
// system says of it (why it cannot be opened, what kind of file it is, its
// size and first bytes) comes from that one open, and the descriptor is
// kept. A regular file is then read by the plug-in by its name, with the
// plug-in's own open; anything else (a pipe, a FIFO, a device) is read
// through a watched pipe of ours fed from the kept descriptor, since only
// one reader may drain it. "-" is standard input, which is always read
// through that pipe: a file the shell opened for us may be one we could not
// open again by its name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/model/import.h"
#include "convert/model/watched_input.h"

namespace mxd {

// The name that stands for standard input, as the model shows it.
bool is_standard_input(const std::string& path);

// Why standard input cannot be the drawing: nobody types one in, so a
// terminal there is a mistake on the command line. Empty when it can.
std::string standard_input_refusal();

// The input open for reading, as the system's open(2) gives it (-1 and
// errno when it does not open): "-" a descriptor of its own on standard
// input, anything else by its name.
int open_input_descriptor(const std::string& path);

// The date a PDF and its title block give the input, so that the same
// input gives the same bytes: the modification time of a regular file
// (standard input's too); a stream has none that stays, so
// SOURCE_DATE_EPOCH, else none (the PDF then says 1970, the block
// "unknown").
std::optional<std::time_t> input_date(const std::string& path);

class OpenedInput {
 public:
  // `asked_mb`: --max-memory, when given. `bound_streams`: a stream with no
  // limit asked gets the default one (a batch worker, whose address space
  // is limited as a whole, passes false). Throws std::system_error when a
  // watched input's pipe or thread cannot be had.
  static OpenedInput open(const std::string& path, std::optional<unsigned long long> asked_mb,
                          bool bound_streams = true);
  OpenedInput(OpenedInput&& other) noexcept;
  OpenedInput& operator=(OpenedInput&&) = delete;
  ~OpenedInput();

  // The names the model shows and the plug-in opens.
  InputFile file() const { return {path_, watched_ ? watched_->name() : path_}; }
  const std::string& path() const { return path_; }
  // The open's error number (EISDIR for a folder); 0 when it opened.
  int open_error() const { return open_error_; }
  bool regular() const { return regular_; }
  std::uint64_t size_bytes() const { return size_bytes_; }
  // Up to the first 4096 bytes of a regular file.
  std::string_view first_bytes() const { return first_bytes_; }

  // Once the read is over: whether it stopped because the program held
  // more memory than the limit, which is then in `limit_mb`.
  bool stopped_at_memory_limit(unsigned long long& limit_mb);

 private:
  OpenedInput() = default;

  std::string path_;
  int fd_ = -1;
  int open_error_ = 0;
  bool regular_ = false;
  std::uint64_t size_bytes_ = 0;
  std::string first_bytes_;
  std::unique_ptr<WatchedInput> watched_;
};

}  // namespace mxd
